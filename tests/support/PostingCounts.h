#pragma once

#include <string>

#include "support/TestDatabase.h"
#include "support/TraceBytes.h"

namespace wadrin::test {

// The summary rows that postings wrote to the trace, of one date ("yyyy-MM-dd") or of every date
// when none is given: one a whole posting.
inline long long summaries(ScratchDatabase& db, const std::string& date = {}) {
    return std::stoll(db.scalar("SELECT COUNT(*) FROM Traceop WHERE HEX(Operation) = '" +
                                kSummaryActionHex + "'" +
                                (date.empty() ? std::string() : " AND XDate = '" + date + "'")));
}

// The posting markers in DailyRate, of one date or of every date.
inline long long markers(ScratchDatabase& db, const std::string& date = {}) {
    return std::stoll(db.scalar("SELECT COUNT(*) FROM DailyRate" +
                                (date.empty() ? std::string() : " WHERE XDate = '" + date + "'")));
}

}  // namespace wadrin::test
