/*
 * Drives the posting run of one date against a scratch database and checks what it writes: which
 * resident rooms get a charge row in NewDaily and InvDetails, the trace rows in Traceop, and the
 * state the window is left in. Each test's fixture sets the clock to 14:00:00 on 14 March 2023 and
 * puts that date's marker in DailyRate already, so chargeRooms can be called directly on the run
 * reached through PostingInternals. One test passes its own commit step to see what is written,
 * and what the window shows, at the moment of the commit. The last tests check the input reader
 * and the run's Delay on their own.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <optional>
#include <string>
#include <vector>

#include "db/Errors.h"
#include "posting/PostingInputs.h"
#include "posting/PostingSystem.h"
#include "support/FakeClock.h"
#include "support/HostName.h"
#include "support/HotelRows.h"
#include "support/PostingInternals.h"
#include "support/RecordingView.h"
#include "support/TestDatabase.h"
#include "support/TraceBytes.h"

namespace wadrin {
namespace {

using test::FixedClock;
using test::PriceRow;
using test::RecordingView;
using test::ResidentRow;
using test::Row;
using test::ScratchDatabase;

using test::kRoomActionHex;
using test::kSummaryActionHex;

class PostingRunTest : public ::testing::Test {
  protected:
    PostingRunTest() {
        // Points the posting's session at this test's scratch database, so the run writes where
        // the checks below read.
        db.configure(session.connection);
        clock.set(2023, 3, 14, 14, 0, 0);
        // The trigger writes the date's marker before it starts the run.
        db.exec("INSERT INTO DailyRate (XDate, XTime) VALUES ('2023-03-14', '14:00:00')");
    }

    // True only when exactly one NewDaily row exists for the room on that date, so a room charged
    // twice fails the check just as a room not charged does.
    bool chargedOn(int room, const std::string& date) {
        return db.scalar("SELECT COUNT(*) FROM NewDaily WHERE Room = " + std::to_string(room) +
                         " AND XDate = '" + date + "'") == "1";
    }

    // Operations are read as hex so they compare with kRoomActionHex and kSummaryActionHex;
    // ordering by ID gives the order in which the rows were written.
    std::vector<Row> traceRows() {
        return db.rows("SELECT HEX(Operation), Details, RoomNo, PC FROM Traceop ORDER BY ID");
    }

    const DateTimeValue postingDate = datetime::encodeDate(2023, 3, 14);
    ScratchDatabase db{test::currentTestName()};
    FixedClock clock;
    RecordingView view;
    PostingSystem posting{clock, view};
    Session& session = test::PostingInternals::session(posting);
    PostingRun& run = test::PostingInternals::run(posting);
};

TEST_F(PostingRunTest, ChargesRoomsByEntryDateAndEarliestEntryTime) {
    struct Case {
        int room;
        std::optional<std::string> enterD;
        std::string eTime;
        bool charged;
    };
    // Room 104 at 13:59:59 falls between the morning limit and the fixture's posting time of
    // 14:00:00, so it is not charged, while 105 at exactly 14:00:00 is.
    const std::vector<Case> cases = {
        {101, "2023-03-13", "10:00:00", true},   // entered before the posting date
        {102, "2023-03-14", "05:59:59", true},   // entered before the morning limit
        {103, "2023-03-14", "06:00:00", false},  // limits are included
        {104, "2023-03-14", "13:59:59", false}, {105, "2023-03-14", "14:00:00", true},
        {106, std::nullopt, "10:00:00", true},   // an empty entry date never matches
        {107, "2023-03-14", "10:00:00", true},   // earlier time on a row of another guest type
        {108, "2023-03-14", "07:00:00", false},  // later time on a row of another guest type
    };
    std::vector<PriceRow> prices;
    std::vector<ResidentRow> residents;
    for (const Case& c : cases) {
        prices.push_back({.room = c.room});
        residents.push_back(
            {.room = c.room, .enterDate = c.enterD, .enterTime = c.eTime, .invoice = c.room * 10});
    }
    // A second row for room 107 enters at 05:00, earlier than its own 10:00; the room goes by its
    // earliest time across rows, which is before 06:00, so it is charged.
    residents.push_back({.room = 107,
                         .guestType = 2,
                         .enterDate = "2023-03-14",
                         .enterTime = "05:00:00",
                         .invoice = 1070});
    // For room 108 the extra row is later, at 09:00, so the earliest time stays 07:00, inside the
    // morning, and the room is not charged.
    residents.push_back({.room = 108,
                         .guestType = 1,
                         .enterDate = "2023-03-14",
                         .enterTime = "09:00:00",
                         .invoice = 1080});
    db.exec(test::priceRowsSql(prices) + ";" + test::residentRowsSql(residents));

    run.chargeRooms(postingDate);

    for (const Case& c : cases) {
        SCOPED_TRACE("room " + std::to_string(c.room));
        EXPECT_EQ(chargedOn(c.room, "2023-03-14"), c.charged);
        // Charged or not, every processed room gets its trace row.
        EXPECT_EQ(
            db.scalar("SELECT COUNT(*) FROM Traceop WHERE RoomNo = '" + std::to_string(c.room) +
                      "' AND HEX(Operation) = '" + kRoomActionHex + "'"),
            "1");
    }
}

TEST_F(PostingRunTest, PostsEachPricedResidentRoomOnceAndTracesInRoomOrder) {
    // Room 202 carries its own price list and the others use the row defaults. Room 203 has a
    // resident but no price row, 204 a resident of guest type 1, and room 0 both rows; none of
    // these is charged.
    db.exec(test::priceRowsSql({{.room = 0},
                                {.room = 201},
                                {.room = 202, .prices = {55, 80, 90, 100, 110, 120}},
                                {.room = 204},
                                {.room = 205}}) +
            ";" +
            test::residentRowsSql({
                {.room = 0},
                {.room = 201, .pf = 1, .persons = 2, .invoice = 2010},
                {.room = 201, .pf = 2, .persons = 3, .enterTime = "11:00:00", .invoice = 2010},
                {.room = 202, .persons = 0, .invoice = 2020},
                {.room = 203, .invoice = 2030},  // no price row
                {.room = 204, .guestType = 1, .invoice = 2040},
                {.room = 205, .persons = 3, .invoice = 2050},
            }));

    run.chargeRooms(postingDate);

    // Room 201 has two resident rows, under PF 1 and 2, yet only one line in each table: a room is
    // charged once, not once per row.
    EXPECT_EQ(db.rows("SELECT ROOM FROM InvDetails ORDER BY ROOM"),
              (std::vector<Row>{{"201"}, {"202"}, {"205"}}));
    EXPECT_EQ(db.rows("SELECT Room FROM NewDaily ORDER BY Room"),
              (std::vector<Row>{{"201"}, {"202"}, {"205"}}));
    // An occupancy below 1 counts as one person.
    EXPECT_EQ(db.rows("SELECT Qty, Price FROM InvDetails WHERE ROOM = 202"),
              (std::vector<Row>{{"1", "55"}}));
    // The three persons of room 205 become the quantity of its line.
    EXPECT_EQ(db.rows("SELECT Qty, Price FROM InvDetails WHERE ROOM = 205"),
              (std::vector<Row>{{"3", "90"}}));

    const std::string pc = test::hostNameOfThisProcess();
    // The trace's computer name is this process's host name, the same value every trace row
    // carries in its PC column.
    EXPECT_EQ(test::PostingInternals::trace(posting).computerName().toStdString(), pc);
    // Room 0 and the second row of room 201 are not processed but are counted.
    EXPECT_EQ(traceRows(), (std::vector<Row>{
                               {kRoomActionHex, "For 14/03/2023", "201", pc},
                               {kRoomActionHex, "For 14/03/2023", "202", pc},
                               {kRoomActionHex, "For 14/03/2023", "205", pc},
                               {kSummaryActionHex, "14/03/2023", "5", pc},
                           }));

    EXPECT_TRUE(view.timerEnabled);
    EXPECT_TRUE(view.closeButtonEnabled);
    EXPECT_FALSE(view.busy);
    EXPECT_FALSE(view.posting);
    EXPECT_EQ(view.lastPostingDate, QStringLiteral("14/03/2023"));
    ASSERT_FALSE(view.log.isEmpty());
    // The timer is switched off before anything else the run does to the window; by the end it is
    // on again, the close button is enabled and the date is shown as dd/MM/yyyy.
    EXPECT_EQ(view.log.first(), QStringLiteral("timer:0"));
}

TEST_F(PostingRunTest, RunWithoutResidentsWritesOnlyTheSummary) {
    db.exec(test::priceRowsSql({{.room = 301}}));
    // The marker of an earlier date in DailyRate has no effect on the run for 14 March.
    db.exec("INSERT INTO DailyRate (XDate, XTime) VALUES ('2023-03-10', '14:00:00')");

    run.chargeRooms(postingDate);

    EXPECT_EQ(db.count("InvDetails"), 0);
    EXPECT_EQ(db.count("NewDaily"), 0);
    const std::string pc = test::hostNameOfThisProcess();
    // With no residents the summary row is still written, with a count of 0.
    EXPECT_EQ(traceRows(), (std::vector<Row>{{kSummaryActionHex, "14/03/2023", "0", pc}}));
    EXPECT_TRUE(view.timerEnabled);
    EXPECT_TRUE(view.closeButtonEnabled);
    EXPECT_FALSE(view.busy);
    EXPECT_FALSE(view.posting);
    EXPECT_EQ(view.lastPostingDate, QStringLiteral("14/03/2023"));
    // Even a run with nothing to charge lets the window handle pending events at least once.
    EXPECT_GE(view.pendingEventRounds, 1);
}

TEST_F(PostingRunTest, CommitComesAfterTheSummaryAndBeforeTheWindowShowsTheCompletedRun) {
    db.exec(test::priceRowsSql({{.room = 501}}) + ";" +
            test::residentRowsSql({{.room = 501, .invoice = 5010}}));
    const std::string summaries =
        "SELECT COUNT(*) FROM Traceop WHERE HEX(Operation) = '" + kSummaryActionHex + "'";
    // One round uses a commit that succeeds and one uses a commit that throws a DatabaseError with
    // code 1213. The view is reset each round, and each round compares against the summary count
    // it took just before.
    for (const bool commitFails : {false, true}) {
        SCOPED_TRACE(commitFails ? "commit fails" : "commit succeeds");
        view = RecordingView{};
        std::string summariesAtCommit;
        QStringList windowAtCommit;
        // The commit step records how many summary rows exist and what the window log holds at the
        // moment it is called.
        auto commit = [&] {
            summariesAtCommit = db.scalar(summaries);
            windowAtCommit = view.log;
            if (commitFails) throw DatabaseError(QStringLiteral("commit refused"), 1213);
        };
        const std::string summariesBefore = db.scalar(summaries);

        if (commitFails)
            EXPECT_THROW(run.chargeRooms(postingDate, commit), DatabaseError);
        else
            run.chargeRooms(postingDate, commit);

        // Exactly one new summary row, this run's, is already written when the commit is reached.
        EXPECT_EQ(std::stoi(summariesAtCommit), std::stoi(summariesBefore) + 1);
        // At commit time the timer has not been turned back on and nothing has gone to label3 yet.
        EXPECT_FALSE(windowAtCommit.contains(QStringLiteral("timer:1")));
        EXPECT_TRUE(windowAtCommit.filter(QStringLiteral("label3")).isEmpty());
        // After a failed commit the close button stays disabled and no posting date is shown. The
        // timer, busy cursor and posting colour are restored either way.
        EXPECT_EQ(view.closeButtonEnabled, !commitFails);
        EXPECT_EQ(view.lastPostingDate, commitFails ? QString() : QStringLiteral("14/03/2023"));
        EXPECT_TRUE(view.timerEnabled);
        EXPECT_FALSE(view.busy);
        EXPECT_FALSE(view.posting);
    }
}

TEST_F(PostingRunTest, EarliestEntryTimeOfRoomWithoutTimesIsMidnight) {
    db.exec(test::residentRowsSql(
        {{.room = 401, .enterDate = "2023-03-14", .enterTime = std::nullopt, .invoice = 4010}}));
    const PostingInputs inputs = PostingInputsReader(session.inputReader).read(postingDate);
    // A resident row without an entry time gives midnight, 0.0, and room 402, which has no
    // resident row at all, gives 0.0 too.
    EXPECT_EQ(inputs.earliestEntryOf(401), 0.0);
    EXPECT_EQ(inputs.earliestEntryOf(402), 0.0);
}

TEST_F(PostingRunTest, DelayHandlesEventsAtLeastOnceAndWaitsItsLength) {
    // Delay(0) still handles pending events exactly once.
    run.Delay(0);
    EXPECT_EQ(view.pendingEventRounds, 1);

    const auto start = std::chrono::steady_clock::now();
    // Delay(20) takes at least 20 ms by the steady clock and handles events again during that
    // time.
    run.Delay(20);
    EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(20));
    EXPECT_GE(view.pendingEventRounds, 2);
}

}  // namespace
}  // namespace wadrin
