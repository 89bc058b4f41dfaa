#pragma once

#include <array>
#include <charconv>
#include <optional>
#include <string>
#include <vector>

namespace wadrin::test {

// A room on the price list: its room type and its price for one up to six persons. Prices left
// out of a shorter list are 0, as the table's defaults are.
struct PriceRow {
    int room = 0;
    int type = 1;
    std::array<double, 6> prices{50, 80, 90, 100, 110, 120};
};

// A guest's row in the resident list. By default the guest entered on 13 March 2023, the day
// before the date most tests post. An entry date or time left empty is stored as NULL.
struct ResidentRow {
    int room = 0;
    int guestType = 0;  // 0 is a resident guest
    int agency = 0;
    int pf = 0;
    int persons = 1;  // the `Single` column
    std::optional<std::string> enterDate = "2023-03-13";
    std::optional<std::string> enterTime = "10:00:00";
    int masterAccount = 0;  // accno
    int invoice = 0;
};

namespace hotel_rows {

// The shortest text that reads back as the same double.
inline std::string number(double value) {
    std::array<char, 32> text{};
    const auto end = std::to_chars(text.data(), text.data() + text.size(), value).ptr;
    return std::string(text.data(), end);
}

inline std::string quotedOrNull(const std::optional<std::string>& value) {
    if (!value) return "NULL";
    std::string quoted = "'";
    quoted += *value;
    quoted += '\'';
    return quoted;
}

}  // namespace hotel_rows

// One INSERT statement for all the rows. The text is built by appending only: GCC 12 at -O3
// warns falsely (-Wrestrict) about a literal put in front of a temporary string.
inline std::string priceRowsSql(const std::vector<PriceRow>& rows) {
    std::string sql =
        "INSERT INTO Price (Room, RType, Price, Price2, Price3, price4, price5, price6) VALUES ";
    for (const PriceRow& row : rows) {
        if (&row != &rows.front()) sql += ", ";
        sql += '(';
        sql += std::to_string(row.room);
        sql += ", ";
        sql += std::to_string(row.type);
        for (double price : row.prices) {
            sql += ", ";
            sql += hotel_rows::number(price);
        }
        sql += ')';
    }
    return sql;
}

// One INSERT statement for all the rows.
inline std::string residentRowsSql(const std::vector<ResidentRow>& rows) {
    std::string sql =
        "INSERT INTO TenantD (RoomNo, GuestType, AgencyID, PF, `Single`, EnterD, ETime, accno, "
        "Invoce_No) VALUES ";
    for (const ResidentRow& row : rows) {
        if (&row != &rows.front()) sql += ", ";
        const std::string values[] = {std::to_string(row.room),
                                      std::to_string(row.guestType),
                                      std::to_string(row.agency),
                                      std::to_string(row.pf),
                                      std::to_string(row.persons),
                                      hotel_rows::quotedOrNull(row.enterDate),
                                      hotel_rows::quotedOrNull(row.enterTime),
                                      std::to_string(row.masterAccount),
                                      std::to_string(row.invoice)};
        sql += '(';
        for (const std::string& value : values) {
            if (&value != &values[0]) sql += ", ";
            sql += value;
        }
        sql += ')';
    }
    return sql;
}

}  // namespace wadrin::test
