#pragma once

#include <string>
#include <vector>

#include "support/HotelRows.h"
#include "support/TraceBytes.h"

namespace wadrin::test {

// A small hotel: the rooms 101 up to 100 + rooms, each priced and with one resident who
// entered before the dates the tests post, so every room is charged every date.
inline std::string smallHotelSql(int rooms) {
    std::vector<PriceRow> prices;
    std::vector<ResidentRow> residents;
    for (int i = 1; i <= rooms; ++i) {
        prices.push_back({.room = 100 + i});
        residents.push_back({.room = 100 + i,
                             .pf = 70 + i,
                             .persons = 2,
                             .enterDate = "2023-03-01",
                             .enterTime = "10:00:00",
                             .invoice = 9000 + i});
    }
    return priceRowsSql(prices) + ";" + residentRowsSql(residents) +
           ";INSERT INTO DailyRate (XDate, XTime) VALUES ('2023-03-13', '14:00:00')";
}

// Rows that were written more than once for a room and date in the invoice or the ledger.
inline const char* kDuplicateChargesSql =
    "SELECT 'InvDetails', ROOM, XDate, COUNT(*) FROM InvDetails GROUP BY ROOM, XDate "
    "HAVING COUNT(*) > 1 UNION ALL "
    "SELECT 'NewDaily', Room, XDate, COUNT(*) FROM NewDaily GROUP BY Room, XDate "
    "HAVING COUNT(*) > 1";

inline std::string summariesOnSql(const std::string& date) {
    return "SELECT COUNT(*) FROM Traceop WHERE HEX(Operation) = '" + kSummaryActionHex +
           "' AND XDate = '" + date + "'";
}

}  // namespace wadrin::test
