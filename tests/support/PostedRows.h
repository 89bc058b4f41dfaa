/*
 * Collects into one list the rows a posting left in DailyRate, Traceop, InvDetails and NewDaily,
 * each table in a fixed order, so that two postings can be compared row for row.
 */
#pragma once

#include <string>
#include <vector>

#include "support/TestDatabase.h"
#include "support/TraceBytes.h"

namespace wadrin::test {

// What a posting wrote, without the times of day and row ids that differ between two postings.
inline std::vector<Row> postedRows(ScratchDatabase& db) {
    // DailyRate comes first, ordered by date; the other tables are appended after it in the order
    // of the loop.
    std::vector<Row> rows = db.rows("SELECT XDate FROM DailyRate ORDER BY XDate");
    // Start-up trace rows are left out, and every query orders by ID, so rows come in the order
    // they were inserted.
    for (const std::string& sql :
         {"SELECT Operator, XDate, HEX(Operation), HEX(Details), PC, RoomNo, PF FROM Traceop "
          "WHERE HEX(Operation) <> '" +
              kStartUpActionHex + "' ORDER BY ID",
          std::string("SELECT DocNo, ROOM, HEX(Catagory), HEX(SERVICE), Qty, Price, Total, XDate, "
                      "ShiftNo, PF, Invoce_No, servcode FROM InvDetails ORDER BY ID"),
          std::string("SELECT PF, Invoce_No, Room, ServCode, XDate, DocNo, CheckedOut, OpID, "
                      "DEBIT, AgencyID FROM NewDaily ORDER BY ID")}) {
        const std::vector<Row> more = db.rows(sql);
        rows.insert(rows.end(), more.begin(), more.end());
    }
    return rows;
}

}  // namespace wadrin::test
