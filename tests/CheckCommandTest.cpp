// --check as a monitoring system runs it: the real executable under a faked clock against a hotel
// whose postings were made by the posting logic itself, date by date.
#include <gtest/gtest.h>

#include <QRegularExpression>
#include <QTcpServer>

#include "posting/PostingSystem.h"
#include "support/FakeClock.h"
#include "support/ProgramRunner.h"
#include "support/RecordingView.h"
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
        db->configure(posting.session().MyConnection1);
        for (int day = 0; day < 21; ++day) {
            const DateTimeValue date = datetime::encodeDate(2023, 3, 15) + day;
            if (date == datetime::encodeDate(2023, 3, 22)) continue;
            clock.set(date + datetime::encodeTime(14, 0, 0));
            ASSERT_EQ(posting.trigger().posting().postDate(date), PostingOutcome::Posted);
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

TEST_F(CheckCommandTest, GivesTheCodesAndSummaryLineOfMonitoringPlugins) {
    QTcpServer unused;
    ASSERT_TRUE(unused.listen(QHostAddress::LocalHost));
    test::DatabaseAddress away = test::addressOf(*db);
    away.port = unused.serverPort();
    unused.close();
    test::Workstation station(*db);
    test::Workstation unreachable(away);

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

    const auto r = unreachable.run({"--check"}, QStringLiteral("2023-04-20 09:00:00"));
    EXPECT_EQ(r.exitCode, 3) << r.describe();
    EXPECT_TRUE(firstLine(r.out).startsWith(
        QStringLiteral("WADRIN POSTING UNKNOWN - could not check 2023-04-19: ")))
        << r.describe();
    EXPECT_TRUE(kPluginLine.match(firstLine(r.out)).hasMatch()) << r.describe();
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
                  "dates=21 dates_ok=18 dates_warning=0 dates_critical=3 dates_not_posted=1"))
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
