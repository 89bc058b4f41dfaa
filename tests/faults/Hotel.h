#pragma once

#include <string>

#include "support/TraceBytes.h"

namespace wadrin::test {

// A small hotel: the rooms 101 up to 100 + rooms, each priced and with one resident who
// entered before the dates the tests post, so every room is charged every date.
inline std::string smallHotelSql(int rooms) {
    std::string prices, residents;
    for (int i = 1; i <= rooms; ++i) {
        const std::string room = std::to_string(100 + i);
        prices += std::string(prices.empty() ? "" : ",") + "(" + room + ", 1, 50, 80, 90, 100, " +
                  "110, 120)";
        residents += std::string(residents.empty() ? "" : ",") + "(" + room + ", 0, 0, " +
                     std::to_string(70 + i) + ", 2, '2023-03-01', '10:00:00', 0, " +
                     std::to_string(9000 + i) + ")";
    }
    return "INSERT INTO Price (Room, RType, Price, Price2, Price3, price4, price5, price6) "
           "VALUES " +
           prices +
           ";INSERT INTO TenantD (RoomNo, GuestType, AgencyID, PF, `Single`, EnterD, ETime, "
           "accno, Invoce_No) VALUES " +
           residents + ";INSERT INTO DailyRate (XDate, XTime) VALUES ('2023-03-13', '14:00:00')";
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
