/*
 * Checks OperationTrace against a scratch database. Operation and Details are compared as HEX()
 * output with hand-typed Windows-1256 bytes, so the test does not rely on the program's own
 * conversion. The first test checks the stamped clock values, the fixed operator "Auto" and the
 * computer name as set when each row is written. The second test shows that the date is read
 * before the time.
 */
#include <gtest/gtest.h>

#include "db/Session.h"
#include "support/FakeClock.h"
#include "support/TestDatabase.h"
#include "support/TraceBytes.h"
#include "trace/OperationTrace.h"

using namespace wadrin;

TEST(OperationTrace, WritesOneRowWithTheClockAndComputerName) {
    test::ScratchDatabase db(test::currentTestName());
    Session session;
    db.configure(session.connection);
    test::FixedClock clock;
    // The 456 ms are expected back in XTime as 14:00:00.456, so milliseconds are kept.
    clock.set(2023, 3, 14, 14, 0, 0, 456);
    OperationTrace trace(session, clock);

    // This row is written before setComputerName, so its PC is expected to be empty; the next row
    // gets FRONT-1.
    trace.recordStep(trace_text::kStartUpAction, trace_text::kStartUpDetail, trace_text::kNoRoom);
    trace.setComputerName(QStringLiteral("FRONT-1"));
    trace.recordStep(trace_text::kRoomAction, QStringLiteral("For 14/03/2023"),
                     QStringLiteral("105"));

    EXPECT_EQ(
        db.rows("SELECT Operator, XDate, XTime, HEX(Operation), HEX(Details), PC, RoomNo, PF "
                "FROM Traceop ORDER BY ID"),
        (std::vector<test::Row>{{"Auto", "2023-03-14", "14:00:00.456", test::kStartUpActionHex,
                                 test::kStartUpDetailHex, "", "000", "0"},
                                {"Auto", "2023-03-14", "14:00:00.456", test::kRoomActionHex,
                                 test::kRoomDetailFor14March2023Hex, "FRONT-1", "105", "0"}}));
}

// The date and the time are two readings of the clock, the date first: a row written as
// midnight passes carries the earlier date with a time just after midnight.
TEST(OperationTrace, RowWrittenAsMidnightPassesKeepsTheEarlierDate) {
    test::ScratchDatabase db(test::currentTestName());
    Session session;
    db.configure(session.connection);
    // The clock starts one millisecond before midnight. The expected row has the date read first,
    // at 23:59:59.999 on 14 March, and the time read next, at 00:00:00.000.
    const test::SteppingClock clock(
        datetime::encodeDate(2023, 3, 14) + datetime::encodeTime(23, 59, 59, 999), 1);
    OperationTrace trace(session, clock);

    trace.recordStep(trace_text::kStartUpAction, trace_text::kStartUpDetail, trace_text::kNoRoom);

    EXPECT_EQ(db.rows("SELECT XDate, XTime FROM Traceop"),
              (std::vector<test::Row>{{"2023-03-14", "00:00:00.000"}}));
}
