#include <gtest/gtest.h>

#include <exception>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "db/Errors.h"
#include "posting/PostingSystem.h"
#include "support/FakeClock.h"
#include "support/HostName.h"
#include "support/RecordingView.h"
#include "support/TestDatabase.h"

namespace wadrin {
namespace {

using test::FixedClock;
using test::RecordingView;
using test::Row;
using test::ScratchDatabase;

const std::string kPostingStartHex = "C8CFC7EDC920C7E1C7EDCCC7D1";
const std::string kRoomActionHex = "C7EDCCC7D120C2E1ED";
const std::string kSummaryActionHex = "C7EDCCDCDCDCDCDCDCC7D120C2E1DCDCDCDCDCED";
const std::string kPostingStartDetailHex = "C7E1C8CFC120DDED20CAD3CCEDE120C7E1C7EDCCC7D1";
const std::string kForDateHex = "466F722031342F30332F32303233";  // For 14/03/2023
const std::string kDateHex = "31342F30332F32303233";             // 14/03/2023

// One workstation: its own connection, clock, window and posting logic.
struct Workstation {
    explicit Workstation(const ScratchDatabase& db) {
        db.configure(posting.session().MyConnection1);
    }

    FixedClock clock;
    RecordingView view;
    PostingSystem posting{clock, view};
    DailyTrigger& trigger = posting.trigger();
};

class DailyTriggerTest : public ::testing::Test {
  protected:
    DailyTriggerTest() {
        // One resident room, entered long before any date the tests post.
        db.exec(
            "INSERT INTO Price (Room, RType, Price, Price2) VALUES (101, 1, 50, 80);"
            "INSERT INTO Price (Room, RType, Price, Price2) VALUES (102, 1, 60, 90);"
            "INSERT INTO Price (Room, RType, Price, Price2) VALUES (103, 1, 70, 95);"
            "INSERT INTO TenantD (RoomNo, GuestType, `Single`, EnterD, ETime, Invoce_No) "
            "VALUES (101, 0, 2, '2023-01-01', '12:00:00', 7)");
    }

    long long countWhere(const std::string& table, const std::string& condition) {
        return std::stoll(db.scalar("SELECT COUNT(*) FROM " + table + " WHERE " + condition));
    }
    long long postingStarts() {
        return countWhere("Traceop", "HEX(Operation) = '" + kPostingStartHex + "'");
    }

    ScratchDatabase db{test::currentTestName()};
    Workstation ws{db};
};

TEST_F(DailyTriggerTest, PostsOnlyInsideTheWindowWithBothEndsIncluded) {
    struct Case {
        int day;
        int h, m, s, ms;
        bool posts;
        QString clock;  // as the window shows it
    };
    const std::vector<Case> cases = {
        {10, 13, 59, 59, 999, false, QStringLiteral("13:59:59")},
        {11, 14, 0, 0, 0, true, QStringLiteral("14:00:00")},
        {12, 14, 5, 0, 0, true, QStringLiteral("14:05:00")},
        {13, 14, 5, 0, 1, false, QStringLiteral("14:05:00")},
    };
    for (const Case& c : cases) {
        const std::string date = "2023-03-" + std::to_string(c.day);
        SCOPED_TRACE(date);
        ws.clock.set(2023, 3, c.day, c.h, c.m, c.s, c.ms);

        ws.trigger.Timer1Timer();

        EXPECT_EQ(ws.trigger.ToDaySystemDate, datetime::encodeDate(2023, 3, c.day));
        EXPECT_EQ(ws.view.clock, c.clock);
        EXPECT_EQ(countWhere("DailyRate", "XDate = '" + date + "'"), c.posts ? 1 : 0);
        EXPECT_EQ(countWhere("NewDaily", "Room = 101 AND XDate = '" + date + "'"), c.posts ? 1 : 0);
    }
    EXPECT_EQ(postingStarts(), 2);
    // The marker keeps the time of day of the tick, to the millisecond.
    EXPECT_EQ(db.scalar("SELECT XTime FROM DailyRate WHERE XDate = '2023-03-12'"), "14:05:00.000");
}

TEST_F(DailyTriggerTest, PostsADateOnceWithStartRowBeforeTheRun) {
    WADRIN_REQUIRE_TEST_HOST_NAME();
    ws.clock.set(2023, 3, 14, 14, 0, 0);
    ws.trigger.Timer1Timer();
    ws.clock.set(2023, 3, 14, 14, 0, 1);
    ws.trigger.Timer1Timer();
    ws.clock.set(2023, 3, 14, 14, 4, 59);
    ws.trigger.Timer1Timer();

    EXPECT_EQ(db.count("DailyRate"), 1);
    EXPECT_EQ(db.count("NewDaily"), 1);
    // The first posting of the process writes its start row before the computer name is known.
    const std::string pc = test::kTestHostName;
    EXPECT_EQ(db.rows("SELECT HEX(Operation), HEX(Details), RoomNo, PC FROM Traceop ORDER BY ID"),
              (std::vector<Row>{
                  {kPostingStartHex, kPostingStartDetailHex, "000", ""},
                  {kRoomActionHex, kForDateHex, "101", pc},
                  {kSummaryActionHex, kDateHex, "1", pc},
              }));
    EXPECT_EQ(ws.view.lastPostingDate, QStringLiteral("14/03/2023"));
}

TEST_F(DailyTriggerTest, DateMarkedElsewhereIsNotPostedAgain) {
    db.exec("INSERT INTO DailyRate (XDate, XTime) VALUES ('2023-03-14', '14:00:00.250')");
    ws.clock.set(2023, 3, 14, 14, 2, 0);

    ws.trigger.Timer1Timer();

    EXPECT_EQ(db.count("DailyRate"), 1);
    EXPECT_EQ(db.count("NewDaily"), 0);
    EXPECT_EQ(db.count("Traceop"), 0);
}

TEST_F(DailyTriggerTest, RefreshesLastPostingDateInFirstMinuteOfEachHourOnly) {
    db.exec(
        "INSERT INTO DailyRate (XDate, XTime) VALUES ('2023-03-09', '14:00:00'),"
        "('2023-03-10', '14:00:00')");
    struct Case {
        int h, m, s;
        bool refreshed;
    };
    const std::vector<Case> cases = {{10, 0, 37, true},
                                     {10, 1, 0, false},
                                     {0, 10, 0, false},
                                     {0, 0, 0, true},
                                     {23, 0, 59, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.h) + ":" + std::to_string(c.m) + ":" + std::to_string(c.s));
        ws.view.lastPostingDate.clear();
        ws.clock.set(2023, 3, 14, c.h, c.m, c.s);
        ws.trigger.Timer1Timer();
        EXPECT_EQ(ws.view.lastPostingDate, c.refreshed ? QStringLiteral("10/03/2023") : QString());
    }
}

TEST_F(DailyTriggerTest, EmptyMarkerTableShowsDayZero) {
    ws.clock.set(2023, 3, 14, 9, 0, 0);
    ws.trigger.Timer1Timer();
    EXPECT_EQ(ws.view.lastPostingDate, QStringLiteral("30/12/1899"));
}

TEST_F(DailyTriggerTest, TwoWorkstationsInTheWindowTogetherPostTheDateOnce) {
    // Each marker insert takes a second, so both ticks are past their first marker test before
    // either marker exists.
    db.exec(
        "CREATE TRIGGER slow_marker BEFORE INSERT ON DailyRate FOR EACH ROW "
        "SET @slept = SLEEP(1)");
    Workstation other{db};
    ws.clock.set(2023, 3, 14, 14, 0, 0);
    other.clock.set(2023, 3, 14, 14, 0, 0);

    std::exception_ptr errors[2];
    auto tick = [](Workstation& w, std::exception_ptr& error) {
        try {
            w.trigger.Timer1Timer();
        } catch (...) {
            error = std::current_exception();
        }
    };
    std::thread first(tick, std::ref(ws), std::ref(errors[0]));
    std::thread second(tick, std::ref(other), std::ref(errors[1]));
    first.join();
    second.join();
    for (auto& e : errors)
        if (e) std::rethrow_exception(e);

    EXPECT_EQ(db.count("DailyRate"), 1);
    EXPECT_EQ(postingStarts(), 1);
    EXPECT_EQ(countWhere("Traceop", "HEX(Operation) = '" + kSummaryActionHex + "'"), 1);
    EXPECT_EQ(db.count("NewDaily"), 1);
    // The lock was released: a later date is still posted from either workstation.
    ws.clock.set(2023, 3, 15, 14, 0, 0);
    ws.trigger.Timer1Timer();
    EXPECT_EQ(countWhere("DailyRate", "XDate = '2023-03-15'"), 1);
}

TEST_F(DailyTriggerTest, RunFailingMidwayKeepsEarlierRowsAndLetsLaterDatesPost) {
    db.exec(
        "INSERT INTO TenantD (RoomNo, GuestType, `Single`, EnterD, ETime, Invoce_No) VALUES "
        "(102, 0, 1, '2023-01-01', '12:00:00', 8), (103, 0, 1, '2023-01-01', '12:00:00', 9);"
        "CREATE TRIGGER refuse_room BEFORE INSERT ON NewDaily FOR EACH ROW BEGIN "
        "IF NEW.Room = 102 THEN SIGNAL SQLSTATE '45000' SET MESSAGE_TEXT = 'ledger refused'; "
        "END IF; END");
    ws.clock.set(2023, 3, 14, 14, 0, 0);

    try {
        ws.trigger.Timer1Timer();
        FAIL() << "the failing run did not pass its error on";
    } catch (const Error& e) {
        EXPECT_NE(e.message().indexOf(QStringLiteral("ledger refused")), -1) << e.what();
    }

    EXPECT_EQ(db.rows("SELECT Room FROM NewDaily"), (std::vector<Row>{{"101"}}));
    EXPECT_EQ(db.rows("SELECT RoomNo FROM Traceop WHERE HEX(Operation) <> '" + kPostingStartHex +
                      "' ORDER BY ID"),
              (std::vector<Row>{{"101"}}));
    EXPECT_TRUE(ws.view.timerEnabled);
    EXPECT_FALSE(ws.view.posting);
    EXPECT_FALSE(ws.view.busy);
    // Only the hourly refresh before the marker was written reached the label.
    EXPECT_EQ(ws.view.lastPostingDate, QStringLiteral("30/12/1899"));

    // The date stays marked: the next tick does not try it again.
    ws.clock.set(2023, 3, 14, 14, 0, 1);
    ws.trigger.Timer1Timer();
    EXPECT_EQ(postingStarts(), 1);

    db.exec("DROP TRIGGER refuse_room");
    ws.clock.set(2023, 3, 15, 14, 0, 0);
    ws.trigger.Timer1Timer();
    EXPECT_EQ(db.rows("SELECT Room FROM NewDaily WHERE XDate = '2023-03-15' ORDER BY Room"),
              (std::vector<Row>{{"101"}, {"102"}, {"103"}}));
    EXPECT_EQ(ws.view.lastPostingDate, QStringLiteral("15/03/2023"));
}

}  // namespace
}  // namespace wadrin
