// --check as a monitoring system runs it: the real executable under a faked clock against a hotel
// whose postings were made by the posting logic itself, date by date.
#include <gtest/gtest.h>

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>

#include "posting/PostingSystem.h"
#include "support/CsvText.h"
#include "support/FakeClock.h"
#include "support/HotelRows.h"
#include "support/PostingInternals.h"
#include "support/ProgramRunner.h"
#include "support/RecordingView.h"
#include "support/ReportFormats.h"
#include "support/TestDatabase.h"
#include "support/ThreeRoomHotel.h"

using namespace wadrin;

namespace {

// The first line of a Monitoring Plugins check: "NAME STATUS - text", then optionally
// " | " and performance data, label=value[unit][;warn;crit;min;max], separated by blanks.
const QRegularExpression kPluginLine(QStringLiteral(
    R"(^WADRIN POSTING (OK|WARNING|CRITICAL|UNKNOWN) - ([^|\n]+?)(?: \| ((?:[a-z_]+=-?[0-9.]+[a-zA-Z%]*(?:;[0-9.]*){0,4})(?: [a-z_]+=-?[0-9.]+[a-zA-Z%]*(?:;[0-9.]*){0,4})*))?$)"));

QString firstLine(const QString& text) {
    return text.left(text.indexOf(u'\n'));
}

// The three-room hotel, posted at 14:00:00 on every day from 15 March to 4 April 2023 but one:
// all three guests had entered by then. 22 March was missed; on 29 March room 201 was charged a
// second time, and on 16 March room 105's ledger line was lost.
class CheckCommandTest : public ::testing::Test {
  protected:
    static void SetUpTestSuite() {
        db = new test::ScratchDatabase("CheckCommandTest");
        db->exec(test::kThreeRoomHotel);
        test::FixedClock clock;
        test::RecordingView view;
        PostingSystem posting(clock, view);
        test::useDatabase(posting, *db);
        for (int day = 0; day < 21; ++day) {
            const DateTimeValue date = datetime::encodeDate(2023, 3, 15) + day;
            if (date == datetime::encodeDate(2023, 3, 22)) continue;
            clock.set(date + datetime::encodeTime(14, 0, 0));
            ASSERT_EQ(posting.postDate(date), PostingOutcome::Posted);
        }
        db->exec(
            "INSERT INTO InvDetails (DocNo, ROOM, Catagory, SERVICE, Qty, Price, Total, XDate, "
            "XTime, ShiftNo, PF, Invoce_No, servcode) SELECT DocNo, ROOM, Catagory, SERVICE, Qty, "
            "Price, Total, XDate, XTime, ShiftNo, PF, Invoce_No, servcode FROM InvDetails WHERE "
            "ROOM = 201 AND XDate = '2023-03-29';"
            "INSERT INTO NewDaily (PF, Invoce_No, Room, ServCode, XDate, Xtime, DocNo, CheckedOut, "
            "OpID, DEBIT, AgencyID) SELECT PF, Invoce_No, Room, ServCode, XDate, Xtime, DocNo, "
            "CheckedOut, OpID, DEBIT, AgencyID FROM NewDaily WHERE Room = 201 AND XDate = "
            "'2023-03-29';"
            "DELETE FROM NewDaily WHERE Room = 105 AND XDate = '2023-03-16'");
    }
    static void TearDownTestSuite() {
        delete db;
        db = nullptr;
    }

    static test::ScratchDatabase* db;
};

test::ScratchDatabase* CheckCommandTest::db = nullptr;

struct Case {
    const char* what;
    QStringList arguments;
    const char* clock;  // the workstation's time
    int exitCode;
    QString firstLine;
};

// (A server out of reach: with the other read commands in AuditCommandsTest.)
TEST_F(CheckCommandTest, GivesTheCodesAndSummaryLineOfMonitoringPlugins) {
    test::Workstation station(*db);

    const Case cases[] = {
        {"a posted day",
         {"--check", "2023-03-15"},
         "2023-04-20 09:00:00",
         0,
         "WADRIN POSTING OK - 2023-03-15: posted at 14:00:00, 3 rooms charged | rooms_due=3 "
         "rooms_charged=3 problems=0"},
        {"a ledger line lost",
         {"--check", "2023-03-16"},
         "2023-04-20 09:00:00",
         2,
         "WADRIN POSTING CRITICAL - 2023-03-16: 1 room with invoice lines without their ledger "
         "line (105) | rooms_due=3 rooms_charged=3 problems=1"},
        {"a missed day",
         {"--check", "2023-03-22"},
         "2023-04-20 09:00:00",
         2,
         "WADRIN POSTING CRITICAL - 2023-03-22: not posted | rooms_due=3 rooms_charged=0 "
         "problems=1"},
        {"a room charged twice",
         {"--check", "2023-03-29"},
         "2023-04-20 09:00:00",
         2,
         "WADRIN POSTING CRITICAL - 2023-03-29: 1 room charged more than once (201) | "
         "rooms_due=3 rooms_charged=3 problems=1"},
        // Before today's window has ended the latest date due is yesterday, which is posted.
        {"before 14:05, no date",
         {"--check"},
         "2023-04-05 14:04:59",
         0,
         "WADRIN POSTING OK - 2023-04-04: posted at 14:00:00"},
        {"after 14:05, no date",
         {"--check"},
         "2023-04-05 14:05:01",
         2,
         "WADRIN POSTING CRITICAL - 2023-04-05: not posted"},
        {"today, named, before its window",
         {"--check", "2023-04-05"},
         "2023-04-05 10:00:00",
         0,
         "WADRIN POSTING OK - 2023-04-05: not posted yet, its posting window has not ended"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const auto r = station.run(c.arguments, QLatin1String(c.clock));
        ASSERT_TRUE(r.finished) << r.describe();
        EXPECT_EQ(r.exitCode, c.exitCode) << r.describe();
        const QString first = firstLine(r.out);
        EXPECT_TRUE(first.startsWith(c.firstLine)) << r.describe();
        EXPECT_TRUE(kPluginLine.match(first).hasMatch()) << r.describe();
    }
}

// After today's window has ended, an unposted date whose posting lock a session still holds (a
// posting begun in the window and running on, or one whose session was lost) is not yet missed.
TEST_F(CheckCommandTest, AnUnpostedDayWhoseLockIsHeldIsAWarningNamingTheSession) {
    test::Workstation station(*db);
    std::string session;
    {
        test::HeldConnection poster(*db);
        session = poster.rows("SELECT CONNECTION_ID()").at(0).at(0);
        ASSERT_EQ(poster.rows("SELECT GET_LOCK(" + test::postingLockNameSql() + ", 0)")[0][0], "1");
        for (const QStringList& arguments :
             {QStringList{"--check"}, QStringList{"--check", "--since", "2023-04-04"}}) {
            const auto r = station.run(arguments, QStringLiteral("2023-04-05 14:05:01"));
            EXPECT_EQ(r.exitCode, 1) << r.describe();
            EXPECT_TRUE(firstLine(r.out).contains(
                QStringLiteral("2023-04-05%1 a posting is still running (session %2)")
                    .arg(arguments.size() == 1 ? ":" : "", QString::fromStdString(session))))
                << r.describe();
        }
        // A date other than today is not held up by today's posting.
        const auto other =
            station.run({"--check", "2023-03-22"}, QStringLiteral("2023-04-05 14:05:01"));
        EXPECT_EQ(other.exitCode, 2) << other.describe();
    }
    // Once the lock is free, the date is missed.
    const auto r = station.run({"--check"}, QStringLiteral("2023-04-05 14:05:01"));
    EXPECT_EQ(r.exitCode, 2) << r.describe();
    EXPECT_TRUE(firstLine(r.out).startsWith(
        QStringLiteral("WADRIN POSTING CRITICAL - 2023-04-05: not posted")))
        << r.describe();
}

TEST_F(CheckCommandTest, ARangeNamesTheMissedDayAndTheDoubleChargeAndEndsCritical) {
    test::Workstation station(*db);
    const auto r =
        station.run({"--check", "--since", "2023-03-15"}, QStringLiteral("2023-04-05 09:00:00"));
    ASSERT_TRUE(r.finished) << r.describe();
    EXPECT_EQ(r.exitCode, 2) << r.describe();
    const QString first = firstLine(r.out);
    EXPECT_TRUE(kPluginLine.match(first).hasMatch()) << r.describe();
    EXPECT_EQ(first,
              QStringLiteral(
                  "WADRIN POSTING CRITICAL - 2023-03-15 to 2023-04-04: 3 of 21 dates need a "
                  "look: 2023-03-16 1 room with invoice lines without their ledger line (105); "
                  "2023-03-22 not posted; 2023-03-29 1 room charged more than once (201) | "
                  "dates=21 dates_ok=18 dates_warning=0 dates_critical=3 dates_not_posted=1 "
                  "invoice_total=4165.500;;;"))
        << r.describe();
    const QStringList lines = r.out.split(u'\n');
    for (const char* line :
         {"2023-03-15 OK: posted at 14:00:00, 3 rooms charged", "2023-03-22 CRITICAL: not posted",
          "  PROBLEM the date is not posted: DailyRate has no row for it",
          "2023-03-29 CRITICAL: 1 room charged more than once (201)",
          "  PROBLEM room 201: charged more than once (2 invoice lines, 2 ledger lines)",
          "2023-04-04 OK: posted at 14:00:00, 3 rooms charged",
          "Dates without a marker: 2023-03-22"})
        EXPECT_TRUE(lines.contains(QLatin1String(line))) << line << "\n" << r.describe();
    EXPECT_EQ(lines.filter(QRegularExpression(QStringLiteral("^2023-\\d\\d-\\d\\d "))).size(), 21);

    // A range that starts after the latest date due is the check's usage error: UNKNOWN.
    const auto late =
        station.run({"--check", "--since", "2023-04-05"}, QStringLiteral("2023-04-05 09:00:00"));
    EXPECT_EQ(late.exitCode, 3) << late.describe();
    EXPECT_TRUE(kPluginLine.match(firstLine(late.out)).hasMatch()) << late.describe();
}

}  // namespace

namespace {

// The three-room hotel with two more priced rooms, 301 and 999, empty, posted on 14 March 2023
// at the time: rooms 105 (invoice 9001) and 201 (invoice 9002) are charged.
void postThreeRoomHotel(test::ScratchDatabase& db, DateTimeValue at) {
    db.exec(test::kThreeRoomHotel + ";" +
            test::priceRowsSql({{.room = 301, .type = 1}, {.room = 999, .type = 1}}));
    test::FixedClock clock;
    test::RecordingView view;
    PostingSystem posting(clock, view);
    test::useDatabase(posting, db);
    clock.set(datetime::encodeDate(2023, 3, 14) + at);
    ASSERT_EQ(posting.postDate(datetime::encodeDate(2023, 3, 14)), PostingOutcome::Posted);
}

struct GuestCase {
    const char* what;
    DateTimeValue postedAt;
    std::string afterwards;  // what the front desk did after the posting
    const char* clock;
    QStringList arguments;
    int exitCode;
    QString firstLine;
};

// The check follows the guest, not the room: TenantD keeps no history, but a charge carries the
// guest's invoice number.
TEST(CheckFollowsTheGuest, AlertsOnlyOnWhatNeedsAction) {
    const QStringList check14 = {"--check", "2023-03-14"};
    const GuestCase cases[] = {
        {"a room move, a check-out and a check-in", datetime::encodeTime(14, 0, 0),
         "UPDATE TenantD SET RoomNo = 999 WHERE RoomNo = 105; DELETE FROM TenantD WHERE RoomNo = "
         "201;" +
             test::residentRowsSql({{.room = 301,
                                     .pf = 80,
                                     .enterDate = "2023-03-14",
                                     .enterTime = "16:10:00",
                                     .invoice = 9100}}),
         "2023-03-14 17:00:00", check14, 0,
         "WADRIN POSTING OK - 2023-03-14: posted at 14:00:00, 2 rooms charged | rooms_due=1 "
         "rooms_charged=2 problems=0 rooms=2;;; invoice_total=135.500;;; "
         "seconds_after_window_start=0.000s;;;"},
        // Entered the day before the posting, and neither room nor invoice was charged.
        {"a resident nobody charged", datetime::encodeTime(14, 0, 0),
         test::residentRowsSql({{.room = 301, .pf = 80, .invoice = 9100}}), "2023-03-14 17:00:00",
         check14, 2, "WADRIN POSTING CRITICAL - 2023-03-14: 1 room due not charged (301) |"},
        // Marked at 14:04:58, finished after the window: the posting holds today.
        {"a posting that ended after the window",
         datetime::encodeTime(14, 4, 58),
         "UPDATE Traceop SET XTime = '14:05:03' WHERE RoomNo <> '000'",
         "2023-03-14 14:05:04",
         {"--check"},
         0,
         "WADRIN POSTING OK - 2023-03-14: posted at 14:04:58, 2 rooms charged | rooms_due=2 "
         "rooms_charged=2 problems=0 rooms=2;;; invoice_total=135.500;;; "
         "seconds_after_window_start=298.000s;;;"},
    };
    for (const GuestCase& c : cases) {
        SCOPED_TRACE(c.what);
        test::ScratchDatabase db(test::currentTestName());
        postThreeRoomHotel(db, c.postedAt);
        db.exec(c.afterwards);
        test::Workstation station(db);
        const auto r = station.run(c.arguments, QLatin1String(c.clock));
        ASSERT_TRUE(r.finished) << r.describe();
        EXPECT_EQ(r.exitCode, c.exitCode) << r.describe();
        EXPECT_TRUE(firstLine(r.out).startsWith(c.firstLine)) << r.describe();
        EXPECT_TRUE(kPluginLine.match(firstLine(r.out)).hasMatch()) << r.describe();
    }
}

// The same check in the three formats: the table for a person, CSV with a header row and JSON
// hold the same rooms with the same values under the same field names, here with a guest who
// moved rooms after the posting.
TEST(CheckFormats, HoldTheSameValues) {
    test::ScratchDatabase db(test::currentTestName());
    postThreeRoomHotel(db, datetime::encodeTime(14, 0, 0));
    db.exec("UPDATE TenantD SET RoomNo = 999 WHERE RoomNo = 105");
    test::Workstation station(db);
    const QString clock = QStringLiteral("2023-03-14 17:00:00");
    const QStringList check14 = {"--check", "2023-03-14"};

    const auto table = station.run(check14 + QStringList{"--format=table"}, clock);
    const auto csv = station.run(check14 + QStringList{"--format=csv"}, clock);
    const auto json = station.run(check14 + QStringList{"--format", "json"}, clock);
    for (const auto* r : {&table, &csv, &json}) {
        ASSERT_TRUE(r->finished) << r->describe();
        EXPECT_EQ(r->exitCode, 0) << r->describe();
    }
    EXPECT_TRUE(firstLine(table.out).startsWith(QStringLiteral("WADRIN POSTING OK - 2023-03-14")))
        << table.describe();

    test::expectFormatsAgree(table.out, csv.out, json.out, {QStringLiteral("invoice_amount")});
    EXPECT_EQ(test::parseCsv(csv.out).size(), 5u) << csv.describe();  // the header, 4 rooms
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(json.out.toUtf8(), &error);
    ASSERT_EQ(error.error, QJsonParseError::NoError) << json.describe();
    const QJsonObject object = document.object();
    EXPECT_EQ(object["status"].toString(), QStringLiteral("OK"));
    EXPECT_EQ(object["summary"]["date"].toString(), QStringLiteral("2023-03-14"));
    EXPECT_EQ(object["summary"]["invoice_total"].toDouble(), 135.5);
    EXPECT_EQ(object["summary"]["seconds_after_window_start"].toDouble(), 0.0);
    const QJsonArray rooms = object["rooms"].toArray();
    ASSERT_EQ(rooms.size(), 4) << json.describe();
    // Room 999 holds the guest of 105, charged under 105: numbers stay numbers in JSON.
    const QJsonObject moved = rooms[3].toObject();
    EXPECT_EQ(moved["room"].toInt(), 999);
    EXPECT_TRUE(moved["charged"].toBool());
    EXPECT_EQ(moved["charged_as_room"].toInt(), 105);
    EXPECT_TRUE(moved["charged_as_room"].isDouble());
}

// A table the check cannot read: the system log's record says which read failed, while the
// monitoring line and standard error keep the server's message as it is.
TEST(CheckErrors, TheSystemLogNamesTheStatementThatFailed) {
    test::ScratchDatabase db(test::currentTestName());
    db.exec("DROP TABLE Traceop");
    test::Workstation station(db);
    const auto r = station.run({"--check", "2023-03-14"}, QStringLiteral("2023-03-15 09:00:00"));
    ASSERT_TRUE(r.finished) << r.describe();
    EXPECT_EQ(r.exitCode, 3) << r.describe();
    // The server spells the table's name as its lower_case_table_names says.
    const QString server =
        QStringLiteral("Table '%1.Traceop' doesn't exist").arg(QString::fromStdString(db.name()));
    const QString failed = QStringLiteral("--check of 2023-03-14 could not check: ") + server;
    EXPECT_EQ(firstLine(r.out).compare(
                  QStringLiteral("WADRIN POSTING UNKNOWN - could not check 2023-03-14: ") + server,
                  Qt::CaseInsensitive),
              0)
        << r.describe();
    EXPECT_TRUE(r.err.contains(failed + u'\n', Qt::CaseInsensitive)) << r.describe();
    EXPECT_FALSE(r.err.contains(QStringLiteral("(while"))) << r.describe();
    const QString log = station.systemLog();
    EXPECT_TRUE(log.contains(failed + QStringLiteral(" (while reading the operation trace)\n"),
                             Qt::CaseInsensitive))
        << log.toStdString();
}

}  // namespace
