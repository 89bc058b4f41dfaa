#include <gtest/gtest.h>

#include <QRegularExpression>
#include <QScopeGuard>
#include <chrono>
#include <exception>
#include <fstream>
#include <functional>
#include <iterator>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "db/Errors.h"
#include "db/Session.h"
#include "posting/DatePosting.h"
#include "posting/PostingRecord.h"
#include "posting/PostingSystem.h"
#include "support/HostName.h"
#include "support/HotelRows.h"
#include "support/PostingStation.h"
#include "support/TestDatabase.h"
#include "support/TraceBytes.h"
#include "support/Waiting.h"

namespace wadrin {
namespace {

using test::HeldConnection;
using test::Row;
using test::ScratchDatabase;
using test::Signal;

using test::kPostingStartActionHex;
using test::kPostingStartDetailHex;
using test::kRoomActionHex;
using test::kRoomDetailFor14March2023Hex;
using test::kSummaryActionHex;
using test::kSummaryDetailFor14March2023Hex;

// One resident room, entered long before any date the tests post.
const std::string kOneResidentRoomSql = test::priceRowsSql({{.room = 101, .prices = {50, 80}}}) +
                                        ";" +
                                        test::residentRowsSql({{.room = 101,
                                                                .persons = 2,
                                                                .enterDate = "2023-01-01",
                                                                .enterTime = "12:00:00",
                                                                .invoice = 7}});

// Two more residents for the priced rooms 102 and 103.
const std::string kTwoMoreResidentsSql = test::residentRowsSql(
    {{.room = 102, .enterDate = "2023-01-01", .enterTime = "12:00:00", .invoice = 8},
     {.room = 103, .enterDate = "2023-01-01", .enterTime = "12:00:00", .invoice = 9}});

constexpr std::chrono::seconds kDeadline(30);

using test::postingLockNameSql;

// The posting lock is never waited for: a tick or posting that meets it held elsewhere returns
// within this bound, while the lock stays held for far longer.
constexpr std::chrono::seconds kRefusedWithin(2);

// How long the call took.
std::chrono::steady_clock::duration timed(const std::function<void()>& call) {
    const auto start = std::chrono::steady_clock::now();
    call();
    return std::chrono::steady_clock::now() - start;
}

// What a tick says: the message of the error it passes on, or nothing.
QString tickMessage(DailyTrigger& trigger) {
    try {
        trigger.tick();
    } catch (const Error& e) {
        return e.message();
    }
    return QString();
}

// What the first tick after the window of an unposted date says.
QString missedDayNotice(const QString& date) {
    return QStringLiteral(
               "Today's rent (%1) was not posted, and its posting window (14:00:00 to "
               "14:05:00) has passed. WadrinRate --post-missed posts it now.")
        .arg(date);
}

using Workstation = test::PostingStation;

class DailyTriggerTest : public ::testing::Test {
  protected:
    DailyTriggerTest() {
        // One resident room and two more priced rooms.
        db.exec(kOneResidentRoomSql + ";" +
                test::priceRowsSql(
                    {{.room = 102, .prices = {60, 90}}, {.room = 103, .prices = {70, 95}}}));
    }

    long long countWhere(const std::string& table, const std::string& condition) {
        return std::stoll(db.scalar("SELECT COUNT(*) FROM " + table + " WHERE " + condition));
    }
    long long postingStarts() {
        return countWhere("Traceop", "HEX(Operation) = '" + kPostingStartActionHex + "'");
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

        // After the window an unposted date is announced instead
        // (MissedDayIsSaidOnceADayAfterTheWindow).
        const bool after = c.h == 14 && c.m == 5 && c.ms > 0;
        EXPECT_EQ(tickMessage(ws.trigger),
                  after ? missedDayNotice(QStringLiteral("%1/03/2023").arg(c.day)) : QString());

        EXPECT_EQ(ws.trigger.currentDate, datetime::encodeDate(2023, 3, c.day));
        EXPECT_EQ(ws.view.clock, c.clock);
        EXPECT_EQ(countWhere("DailyRate", "XDate = '" + date + "'"), c.posts ? 1 : 0);
        EXPECT_EQ(countWhere("NewDaily", "Room = 101 AND XDate = '" + date + "'"), c.posts ? 1 : 0);
    }
    EXPECT_EQ(postingStarts(), 2);
    // The marker keeps the time of day of the tick, to the millisecond.
    EXPECT_EQ(db.scalar("SELECT XTime FROM DailyRate WHERE XDate = '2023-03-12'"), "14:05:00.000");
}

TEST_F(DailyTriggerTest, PostsADateOnceWithStartRowBeforeTheRun) {
    ws.clock.set(2023, 3, 14, 14, 0, 0);
    ws.trigger.tick();
    ws.clock.set(2023, 3, 14, 14, 0, 1);
    ws.trigger.tick();
    ws.clock.set(2023, 3, 14, 14, 4, 59);
    ws.trigger.tick();

    EXPECT_EQ(db.count("DailyRate"), 1);
    EXPECT_EQ(db.count("NewDaily"), 1);
    // The first posting of the process writes its start row before the computer name is known.
    const std::string pc = test::hostNameOfThisProcess();
    EXPECT_EQ(db.rows("SELECT HEX(Operation), HEX(Details), RoomNo, PC FROM Traceop ORDER BY ID"),
              (std::vector<Row>{
                  {kPostingStartActionHex, kPostingStartDetailHex, "000", ""},
                  {kRoomActionHex, kRoomDetailFor14March2023Hex, "101", pc},
                  {kSummaryActionHex, kSummaryDetailFor14March2023Hex, "1", pc},
              }));
    EXPECT_EQ(ws.view.lastPostingDate, QStringLiteral("14/03/2023"));
}

TEST_F(DailyTriggerTest, DateMarkedElsewhereIsNotPostedAgain) {
    db.exec("INSERT INTO DailyRate (XDate, XTime) VALUES ('2023-03-14', '14:00:00.250')");
    ws.clock.set(2023, 3, 14, 14, 2, 0);

    ws.trigger.tick();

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
        QString said;  // at 23:00:59 the unposted 14 March is announced after the refresh
    };
    const std::vector<Case> cases = {{10, 0, 37, true, {}},
                                     {10, 1, 0, false, {}},
                                     {0, 10, 0, false, {}},
                                     {0, 0, 0, true, {}},
                                     {23, 0, 59, true, missedDayNotice(u"14/03/2023"_qs)}};
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.h) + ":" + std::to_string(c.m) + ":" + std::to_string(c.s));
        ws.view.lastPostingDate.clear();
        ws.clock.set(2023, 3, 14, c.h, c.m, c.s);
        EXPECT_EQ(tickMessage(ws.trigger), c.said);
        EXPECT_EQ(ws.view.lastPostingDate, c.refreshed ? QStringLiteral("10/03/2023") : QString());
    }
}

TEST_F(DailyTriggerTest, EmptyMarkerTableShowsDayZero) {
    ws.clock.set(2023, 3, 14, 9, 0, 0);
    ws.trigger.tick();
    EXPECT_EQ(ws.view.lastPostingDate, QStringLiteral("30/12/1899"));
}

TEST_F(DailyTriggerTest, TwoWorkstationsInTheWindowTogetherPostTheDateOnce) {
    Workstation other{db};
    ws.clock.set(2023, 3, 14, 14, 0, 0);
    other.clock.set(2023, 3, 14, 14, 0, 0);

    // The first workstation stops in its run's pause, holding the lock with its posting open,
    // until the second one's tick is over.
    Signal firstInRun, secondDone;
    ws.view.duringPause = [&] {
        firstInRun.raise();
        secondDone.waitFor(kDeadline);
    };
    std::exception_ptr firstError;
    std::thread first([&] {
        try {
            ws.trigger.tick();
        } catch (...) {
            firstError = std::current_exception();
        }
    });
    auto join = qScopeGuard([&] {
        secondDone.raise();
        first.join();
    });
    ASSERT_TRUE(firstInRun.waitFor(kDeadline)) << "the first workstation never reached its run";

    // The second tick is over while the first posting is still open (for up to the deadline): it
    // did not wait for it.
    EXPECT_LT(timed([&] { other.trigger.tick(); }), kRefusedWithin);
    EXPECT_NE(db.scalar("SELECT IS_USED_LOCK(" + postingLockNameSql() + ")"), "NULL");
    EXPECT_EQ(db.count("DailyRate"), 0);
    EXPECT_FALSE(other.view.log.contains(QStringLiteral("timer:0")));
    join.dismiss();
    secondDone.raise();
    first.join();
    if (firstError) std::rethrow_exception(firstError);

    EXPECT_EQ(db.count("DailyRate"), 1);
    EXPECT_EQ(postingStarts(), 1);
    EXPECT_EQ(countWhere("Traceop", "HEX(Operation) = '" + kSummaryActionHex + "'"), 1);
    EXPECT_EQ(db.count("NewDaily"), 1);
    // A later tick of the second workstation finds the committed marker.
    other.clock.set(2023, 3, 14, 14, 0, 1);
    other.trigger.tick();
    EXPECT_EQ(db.count("DailyRate"), 1);
    EXPECT_EQ(db.count("NewDaily"), 1);
    // The lock was released: a later date is posted by the other workstation.
    other.clock.set(2023, 3, 15, 14, 0, 0);
    other.trigger.tick();
    EXPECT_EQ(countWhere("DailyRate", "XDate = '2023-03-15'"), 1);
}

TEST(PostingLockTest, ALockHeldElsewhereUnderTheDatabasesLockNameEndsTheAttempt) {
    // Database names of up to 45 characters are used as they are, longer ones by their digest;
    // either way without regard to letter case, as the server resolves the names.
    struct Case {
        std::string hint;
        bool plainName;
        bool upperCaseSettings;
    };
    const std::vector<Case> cases = {
        {"Lock", true, false},
        {"LockOfADatabaseWhoseNameIsLongerThanTheLimit", false, false},
        {"LockUpperCase", true, true},
        {"LockOfADatabaseWhoseNameIsLongerThanTheLimitUp", false, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.hint);
        ScratchDatabase db(c.hint);
        db.exec(kOneResidentRoomSql);
        Workstation ws{db};
        ws.clock.set(2023, 3, 14, 14, 0, 0);
        // This workstation's settings spell the name in capitals, the other one's as it is.
        if (c.upperCaseSettings) {
            ConnectionSettings settings = ws.session.connection.settings();
            settings.database = settings.database.toUpper();
            ASSERT_NE(settings.database.toStdString(), db.name());
            ws.session.connection.configure(settings);
        }

        // Another workstation holds the lock; the name is made here by the server's own
        // functions.
        HeldConnection holder(db);
        const std::string lockName = postingLockNameSql("'" + db.name() + "'");
        ASSERT_EQ(holder.rows("SELECT " + lockName + " = CONCAT('WadrinRate.posting.', '" +
                              db.name() + "')"),
                  (std::vector<Row>{{c.plainName ? "1" : "0"}}));
        ASSERT_EQ(holder.rows("SELECT GET_LOCK(" + lockName + ", 0)"), (std::vector<Row>{{"1"}}));

        PostingOutcome outcome{};
        EXPECT_LT(timed([&] { outcome = ws.posting.postDate(ws.clock.date()); }), kRefusedWithin);
        EXPECT_EQ(outcome, PostingOutcome::OtherWorkstationPosting);
        ws.trigger.tick();
        EXPECT_EQ(db.count("DailyRate"), 0);
        EXPECT_EQ(db.count("Traceop"), 0);
        EXPECT_TRUE(ws.view.log.filter(QStringLiteral("timer")).isEmpty());

        holder.exec("DO RELEASE_LOCK(" + lockName + ")");
        ws.clock.set(2023, 3, 14, 14, 0, 1);
        EXPECT_EQ(ws.posting.postDate(ws.clock.date()), PostingOutcome::Posted);
        EXPECT_EQ(db.count("NewDaily"), 1);
    }
}

TEST_F(DailyTriggerTest, AStatementFailingOnceLeavesNothingAndTheNextTickPostsTheWholeDate) {
    db.exec(kTwoMoreResidentsSql +
            ";"
            // The count of failures outlives the rollback: MyISAM does not roll back.
            "CREATE TABLE failures (n INT) ENGINE=MyISAM; INSERT INTO failures VALUES (0)");
    struct Case {
        std::string statement;
        std::string table;
        std::string condition;
        int day;
    };
    const std::vector<Case> cases = {
        {"marker insert", "DailyRate", "TRUE", 14},
        {"ledger line of the second room", "NewDaily", "NEW.Room = 102", 15},
        {"summary row", "Traceop", "NEW.RoomNo = '3'", 16},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.statement);
        const std::string date = "2023-03-" + std::to_string(c.day);
        const QString shown = QStringLiteral("%1/03/2023").arg(c.day);
        db.exec("UPDATE failures SET n = 0; CREATE TRIGGER fail_once BEFORE INSERT ON " + c.table +
                " FOR EACH ROW BEGIN IF " + c.condition +
                " THEN UPDATE failures SET n = n + 1; IF (SELECT n FROM failures) = 1 THEN "
                "SIGNAL SQLSTATE '45000' SET MESSAGE_TEXT = 'refused once'; END IF; END IF; END");
        ws.view.log.clear();
        ws.clock.set(2023, 3, c.day, 14, 0, 0);

        try {
            ws.trigger.tick();
            ADD_FAILURE() << "the failing posting did not pass its error on";
        } catch (const Error& e) {
            EXPECT_NE(e.message().indexOf(QStringLiteral("refused once")), -1) << e.what();
        }
        const std::string onDate = "XDate = '" + date + "'";
        EXPECT_EQ(countWhere("DailyRate", onDate), 0);
        EXPECT_EQ(countWhere("InvDetails", onDate), 0);
        EXPECT_EQ(countWhere("NewDaily", onDate), 0);
        EXPECT_EQ(countWhere("Traceop", onDate), 0);
        EXPECT_TRUE(ws.view.timerEnabled);
        EXPECT_FALSE(ws.view.posting);
        EXPECT_FALSE(ws.view.busy);
        EXPECT_FALSE(ws.view.log.contains(QStringLiteral("closeButton")));
        EXPECT_FALSE(ws.view.log.contains(QStringLiteral("label3:") + shown));

        // The next tick inside the window posts the date from the start.
        ws.clock.set(2023, 3, c.day, 14, 0, 1);
        ws.trigger.tick();
        EXPECT_EQ(countWhere("DailyRate", onDate), 1);
        EXPECT_EQ(db.rows("SELECT Room FROM NewDaily WHERE " + onDate + " ORDER BY Room"),
                  (std::vector<Row>{{"101"}, {"102"}, {"103"}}));
        EXPECT_EQ(db.rows("SELECT ROOM FROM InvDetails WHERE " + onDate + " ORDER BY ROOM"),
                  (std::vector<Row>{{"101"}, {"102"}, {"103"}}));
        EXPECT_EQ(countWhere("Traceop",
                             onDate + " AND HEX(Operation) = '" + kPostingStartActionHex + "'"),
                  1);
        EXPECT_EQ(countWhere("Traceop", onDate + " AND HEX(Operation) = '" + kRoomActionHex + "'"),
                  3);
        EXPECT_EQ(
            countWhere("Traceop", onDate + " AND HEX(Operation) = '" + kSummaryActionHex + "'"), 1);
        EXPECT_EQ(ws.view.lastPostingDate, shown);
        EXPECT_TRUE(ws.view.closeButtonEnabled);
        db.exec("DROP TRIGGER fail_once");
    }
    EXPECT_TRUE(db.rows("SELECT i.ROOM, i.XDate FROM InvDetails i LEFT JOIN NewDaily n ON "
                        "n.Room = i.ROOM AND n.XDate = i.XDate WHERE n.ID IS NULL")
                    .empty());
}

TEST_F(DailyTriggerTest, AConnectionLostInTheRunLeavesNothingAndFreesTheLock) {
    Workstation other{db};
    Statement q(ws.session.connection, QStringLiteral("probe"));
    q.addLine(QStringLiteral("SELECT CONNECTION_ID() AS Id"));
    q.open();
    const std::string id = q.fieldNamed(QStringLiteral("Id")).asString().toStdString();
    q.close();

    // The connection ends under the run, in its pause: the server goes away for this session.
    bool killed = false;
    ws.view.duringPause = [&] {
        if (killed) return;
        killed = true;
        db.exec("KILL CONNECTION " + id);
    };
    ws.clock.set(2023, 3, 14, 14, 0, 0);
    try {
        ws.trigger.tick();
        FAIL() << "the run did not meet the lost connection";
    } catch (const DatabaseError& e) {
        EXPECT_TRUE(isConnectionLost(e.code())) << e.code() << " " << e.what();
    }
    EXPECT_FALSE(ws.session.connection.inTransaction());
    EXPECT_EQ(db.count("DailyRate"), 0);
    EXPECT_EQ(db.count("NewDaily"), 0);
    EXPECT_EQ(db.count("Traceop"), 0);
    EXPECT_TRUE(ws.view.timerEnabled);
    EXPECT_FALSE(ws.view.posting);

    // The server ends the lost session and, with it, its lock: another workstation posts.
    ASSERT_TRUE(test::waitFor(
        [&] {
            return db.scalar("SELECT COUNT(*) FROM information_schema.PROCESSLIST WHERE ID = " +
                             id) == "0";
        },
        30000));
    other.clock.set(2023, 3, 14, 14, 0, 1);
    other.trigger.tick();
    EXPECT_EQ(db.count("DailyRate"), 1);
    EXPECT_EQ(db.count("NewDaily"), 1);

    // The first workstation's next tick opens a new connection and finds the marker.
    ws.clock.set(2023, 3, 14, 14, 0, 2);
    ws.trigger.tick();
    EXPECT_EQ(db.count("DailyRate"), 1);
    EXPECT_EQ(db.count("NewDaily"), 1);
    EXPECT_EQ(postingStarts(), 1);
}

TEST_F(DailyTriggerTest, UnderTheGuardADateThatAnotherProgramMarksMeanwhileIsLeftToIt) {
    std::ifstream guard(WADRIN_CLUSTER_GUARD_SQL);
    ASSERT_TRUE(guard) << WADRIN_CLUSTER_GUARD_SQL;
    db.exec(std::string(std::istreambuf_iterator<char>(guard), {}));
    // A program that takes no lock has written the date's marker and not yet committed it.
    HeldConnection holder(db);
    holder.exec(
        "START TRANSACTION; INSERT INTO DailyRate (XDate, XTime) VALUES ('2023-03-14', "
        "'14:00:00.500')");

    ws.clock.set(2023, 3, 14, 14, 0, 0);
    testing::internal::CaptureStderr();
    std::exception_ptr error;
    std::thread tick([&] {
        try {
            ws.trigger.tick();
        } catch (...) {
            error = std::current_exception();
        }
    });
    // The tick's own marker waits on the other one's; then the other program commits.
    const bool waited = test::waitFor(
        [&] {
            return db.scalar(
                       "SELECT COUNT(*) FROM information_schema.PROCESSLIST WHERE DB = "
                       "DATABASE() AND INFO LIKE 'Insert into DailyRate%'") == "1";
        },
        30000);
    holder.exec("COMMIT");
    tick.join();
    const std::string standardError = testing::internal::GetCapturedStderr();
    ASSERT_TRUE(waited) << "the tick's marker insert never waited";
    if (error) std::rethrow_exception(error);

    EXPECT_NE(standardError.find("another workstation posted 14/03/2023"), std::string::npos)
        << standardError;
    EXPECT_EQ(db.rows("SELECT XTime FROM DailyRate"), (std::vector<Row>{{"14:00:00.500"}}));
    EXPECT_EQ(db.count("Traceop"), 0);
    EXPECT_EQ(db.count("NewDaily"), 0);
    EXPECT_EQ(db.count("InvDetails"), 0);
    EXPECT_TRUE(ws.view.log.filter(QStringLiteral("timer")).isEmpty());
}

TEST_F(DailyTriggerTest, TablesThatCannotRollBackAreReportedOnceAndPostedWithoutTransaction) {
    db.exec(kTwoMoreResidentsSql +
            ";"
            "ALTER TABLE NewDaily ENGINE=MyISAM; ALTER TABLE InvDetails ENGINE=MyISAM;"
            "CREATE TRIGGER refuse_room BEFORE INSERT ON NewDaily FOR EACH ROW BEGIN "
            "IF NEW.Room = 102 THEN SIGNAL SQLSTATE '45000' SET MESSAGE_TEXT = 'ledger refused'; "
            "END IF; END");
    ws.session.connection.open();  // as start-up does

    // Said on the first tick after start-up, and only then.
    ws.clock.set(2023, 3, 14, 9, 30, 0);
    try {
        ws.trigger.tick();
        ADD_FAILURE() << "no warning about the tables";
    } catch (const Error& e) {
        EXPECT_NE(e.message().indexOf(QStringLiteral("The tables InvDetails, NewDaily of the hotel "
                                                     "database cannot roll back")),
                  -1)
            << e.what();
    }
    EXPECT_EQ(ws.view.clock, QStringLiteral("09:30:00"));
    ws.clock.set(2023, 3, 14, 9, 30, 1);
    ws.trigger.tick();

    // Posted as without a transaction: what was written before the error stays (the invoice
    // lines, written first, and the ledger lines before the refused one; the per-room trace rows
    // come after them), and so does the marker, so the date is not posted again.
    ws.clock.set(2023, 3, 14, 14, 0, 0);
    EXPECT_THROW(ws.trigger.tick(), DatabaseError);
    EXPECT_EQ(db.rows("SELECT Room FROM NewDaily"), (std::vector<Row>{{"101"}}));
    EXPECT_EQ(db.rows("SELECT ROOM FROM InvDetails ORDER BY ROOM"),
              (std::vector<Row>{{"101"}, {"102"}, {"103"}}));
    EXPECT_EQ(db.rows("SELECT RoomNo FROM Traceop WHERE HEX(Operation) <> '" +
                      kPostingStartActionHex + "' ORDER BY ID"),
              (std::vector<Row>{}));
    EXPECT_TRUE(ws.view.timerEnabled);
    EXPECT_FALSE(ws.view.posting);
    EXPECT_FALSE(ws.view.busy);

    ws.clock.set(2023, 3, 14, 14, 0, 1);
    ws.trigger.tick();
    EXPECT_EQ(postingStarts(), 1);
    EXPECT_EQ(db.count("DailyRate"), 1);
}

TEST_F(DailyTriggerTest, MissedDayIsSaidOnceADayAfterTheWindow) {
    const auto notice = [&] { return tickMessage(ws.trigger); };

    // A morning tick: the connection is open and the trigger has looked at the database.
    ws.session.connection.open();
    ws.clock.set(2023, 3, 14, 9, 30, 0);
    EXPECT_EQ(notice(), QString());

    // 14 March passed its window unposted: the first tick after it says so, later ones do not
    // touch the database again.
    ws.clock.set(2023, 3, 14, 14, 5, 0, 1);
    EXPECT_EQ(notice(), missedDayNotice(u"14/03/2023"_qs));
    const auto statements = ws.session.executions();
    for (int s : {1, 2, 3}) {
        ws.clock.set(2023, 3, 14, 18, 30, s);
        EXPECT_EQ(notice(), QString());
    }
    EXPECT_EQ(ws.session.executions(), statements);

    // A posted date is not announced; the next unposted one is, also to a program started late.
    db.exec("INSERT INTO DailyRate (XDate, XTime) VALUES ('2023-03-15', '14:00:00')");
    ws.clock.set(2023, 3, 15, 14, 10, 0);
    EXPECT_EQ(notice(), QString());
    Workstation late{db};
    late.clock.set(2023, 3, 16, 21, 0, 5);
    ws.clock.set(2023, 3, 16, 21, 0, 5);
    EXPECT_EQ(notice(), missedDayNotice(u"16/03/2023"_qs));
    EXPECT_EQ(tickMessage(late.trigger), missedDayNotice(u"16/03/2023"_qs));
    EXPECT_EQ(db.count("DailyRate"), 1);
}

// What the record outside the database gets from the trigger's postings: a rollback, the retry
// on the next tick, and the posting with what it charged.
TEST_F(DailyTriggerTest, ThePostingRecordTellsRollbacksRetriesAndPostings) {
    struct Lines final : PostingRecord {
        QStringList lines;
        void write(Level, const QString& line) override { lines << line; }
    } record;
    ws.posting.setRecord(&record);
    db.exec(kTwoMoreResidentsSql +
            ";"
            "CREATE TABLE failures (n INT) ENGINE=MyISAM; INSERT INTO failures VALUES (0);"
            "CREATE TRIGGER fail_once BEFORE INSERT ON NewDaily FOR EACH ROW BEGIN "
            "UPDATE failures SET n = n + 1; IF (SELECT n FROM failures) = 2 THEN "
            "SIGNAL SQLSTATE '45000' SET MESSAGE_TEXT = 'refused once'; END IF; END");

    ws.clock.set(2023, 3, 14, 14, 0, 0);
    EXPECT_THROW(ws.trigger.tick(), DatabaseError);
    ws.clock.set(2023, 3, 14, 14, 0, 1);
    ws.trigger.tick();
    ws.clock.set(2023, 3, 14, 14, 0, 2);
    ws.trigger.tick();

    ASSERT_EQ(record.lines.size(), 3) << record.lines.join(u'\n').toStdString();
    EXPECT_EQ(record.lines[0], QStringLiteral("posting of 2023-03-14 rolled back, nothing of it "
                                              "was written: refused once (while writing the "
                                              "ledger lines)"));
    EXPECT_EQ(record.lines[1], QStringLiteral("posting 2023-03-14 again, attempt 2, after a "
                                              "rollback"));
    // Room 101: two persons at 80; rooms 102 and 103: one person at 60 and 70.
    EXPECT_TRUE(
        QRegularExpression(QStringLiteral("^posted 2023-03-14: 3 rooms charged, invoice total "
                                          "210\\.000, ledger total 210\\.000, in \\d+\\.\\d s$"))
            .match(record.lines[2])
            .hasMatch())
        << record.lines[2].toStdString();
}

}  // namespace
}  // namespace wadrin
