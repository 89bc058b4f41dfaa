// The headless commands of the real executable, without a window system, against the throwaway
// server: what each reports and the exit code that scripts read.
#include <gtest/gtest.h>
#include <unistd.h>

#include <QProcess>
#include <QRegularExpression>
#include <algorithm>

#include "support/ClosedPort.h"
#include "support/ProgramRunner.h"
#include "support/RestrictedUser.h"
#include "support/TestDatabase.h"
#include "support/ThreeRoomHotel.h"
#include "support/TraceBytes.h"

using namespace wadrin;
using test::RestrictedUser;
using test::waitFor;
using test::Workstation;

namespace {

const std::string& kSummaryHex = test::kSummaryActionHex;

void seedHotel(test::ScratchDatabase& db) {
    db.exec(test::kThreeRoomHotel);
}

// The poster's and the night auditor's rights as SECURITY.md grants them.
std::vector<std::string> posterGrants() {
    return test::documentedGrants("wadrin_poster");
}
std::vector<std::string> auditorGrants() {
    return test::documentedGrants("wadrin_audit");
}

TEST(Commands, VersionAndHelpRunWithoutAWindowSystem) {
    Workstation station;
    const auto version = station.run({QStringLiteral("--version")});
    ASSERT_TRUE(version.finished) << version.describe();
    EXPECT_EQ(version.exitCode, 0);
    EXPECT_EQ(version.out, QStringLiteral("WadrinRate 8.22.08\n"));

    const auto help = station.run({QStringLiteral("--help")});
    ASSERT_TRUE(help.finished) << help.describe();
    EXPECT_EQ(help.exitCode, 0);
    for (const char* option :
         {"--check", "--post-missed", "--test-connection", "--autostart", "--version"})
        EXPECT_TRUE(help.out.contains(QLatin1String(option))) << option;

    const auto wrong = station.run({QStringLiteral("--check"), QStringLiteral("30/02/2023")});
    EXPECT_EQ(wrong.exitCode, 3) << wrong.describe();
    EXPECT_TRUE(wrong.err.contains(QStringLiteral("YYYY-MM-DD"))) << wrong.describe();
}

// One hotel through the cases an auditor meets: the date before its posting, the posted date,
// a room charged twice, a ledger line gone, and a server that cannot be reached.
TEST(Commands, CheckReportsThePostingOfADate) {
    test::ScratchDatabase db(test::currentTestName());
    seedHotel(db);
    Workstation station(db);
    const QStringList check14 = {QStringLiteral("--check"), QStringLiteral("2023-03-14")};

    auto r = station.run(check14);
    EXPECT_EQ(r.exitCode, 2) << r.describe();
    EXPECT_TRUE(r.out.contains(QStringLiteral("Result: not posted"))) << r.describe();

    QProcess* poster = station.start(QStringLiteral("2023-03-14 13:59:58"));
    ASSERT_TRUE(waitFor(
        [&] {
            return db.scalar("SELECT COUNT(*) FROM Traceop WHERE HEX(Operation) = '" + kSummaryHex +
                             "'") == "1";
        },
        30000));
    ASSERT_TRUE(Workstation::terminate(poster));

    r = station.run(check14);
    EXPECT_EQ(r.exitCode, 0) << r.describe();
    const std::string marked = "DailyRate: posted, marked at " +
                               db.scalar("SELECT TIME_FORMAT(XTime, '%T') FROM DailyRate");
    for (const std::string& line :
         {std::string("Posting check of 2023-03-14"), marked, std::string("Rooms due: 2"),
          std::string("Rooms charged: 2"), std::string("Invoice lines: 2, total 135.500"),
          std::string("Ledger lines: 2, total 135.500"),
          std::string("Result: posted and consistent")})
        EXPECT_TRUE(r.out.contains(QString::fromStdString(line))) << line << "\n" << r.describe();
    EXPECT_TRUE(r.out.contains(QStringLiteral("resident list of now, not as of the posting")));
    EXPECT_FALSE(r.out.contains(QStringLiteral("PROBLEM")));

    // The auditor's read-only user of SECURITY.md is enough.
    {
        RestrictedUser auditor(db, auditorGrants());
        Workstation audit(auditor.address());
        const auto a = audit.run(check14);
        EXPECT_EQ(a.exitCode, 0) << a.describe();
    }

    // One fault at a time on the posted date, each named in one PROBLEM line, then taken out.
    struct Fault {
        const char* what;
        const char* putIn;
        const char* takeOut;
        const char* problem;
    };
    const Fault faults[] = {
        {"room 201 charged a second time",
         "INSERT INTO InvDetails (DocNo, ROOM, Catagory, SERVICE, Qty, Price, Total, XDate, XTime, "
         "ShiftNo, PF, Invoce_No, servcode) SELECT DocNo, ROOM, Catagory, SERVICE, Qty, Price, "
         "Total, XDate, XTime, ShiftNo, PF, Invoce_No, servcode FROM InvDetails WHERE ROOM = 201;"
         "INSERT INTO NewDaily (PF, Invoce_No, Room, ServCode, XDate, Xtime, DocNo, CheckedOut, "
         "OpID, DEBIT, AgencyID) SELECT PF, Invoce_No, Room, ServCode, XDate, Xtime, DocNo, "
         "CheckedOut, OpID, DEBIT, AgencyID FROM NewDaily WHERE Room = 201",
         "DELETE FROM InvDetails WHERE ROOM = 201 ORDER BY ID DESC LIMIT 1;"
         "DELETE FROM NewDaily WHERE Room = 201 ORDER BY ID DESC LIMIT 1",
         "PROBLEM room 201: charged more than once (2 invoice lines, 2 ledger lines)"},
        {"room 105's ledger line deleted", "DELETE FROM NewDaily WHERE Room = 105", "",
         "PROBLEM room 105: 1 invoice line(s) without their ledger line (PF 71, invoice 9001)"},
    };
    for (const Fault& f : faults) {
        SCOPED_TRACE(f.what);
        db.exec(f.putIn);
        r = station.run(check14);
        EXPECT_EQ(r.exitCode, 2) << r.describe();
        EXPECT_TRUE(r.out.contains(QLatin1String(f.problem))) << r.describe();
        EXPECT_EQ(r.out.count(QStringLiteral("PROBLEM")), 1) << r.describe();
        if (*f.takeOut) db.exec(f.takeOut);
    }

    // The server out of reach: nothing could be checked.
    test::DatabaseAddress away = test::addressOf(db);
    const test::ClosedPort closed;
    away.port = closed.port();
    station.writeSettings(away);
    r = station.run(check14);
    EXPECT_EQ(r.exitCode, 3) << r.describe();
    EXPECT_TRUE(r.err.contains(QStringLiteral("could not check"))) << r.describe();
    EXPECT_TRUE(r.out.startsWith(QStringLiteral("WADRIN POSTING UNKNOWN - could not check")))
        << r.describe();
    EXPECT_EQ(r.out.count(u'\n'), 1) << r.describe();
}

}  // namespace

namespace {

TEST(Commands, TestConnectionSaysWhereTheSettingsCameFromAndWhatIsMissing) {
    test::ScratchDatabase db(test::currentTestName());
    db.exec("INSERT INTO DailyRate (XDate, XTime) VALUES ('2023-03-14', '14:00:01.250')");

    {
        RestrictedUser poster(db, posterGrants());
        Workstation station(poster.address());
        // Under a clock of 2023, far from the server's.
        const auto r = station.run({QStringLiteral("--test-connection")},
                                   QStringLiteral("2023-03-14 15:00:00"));
        EXPECT_EQ(r.exitCode, 0) << r.describe();
        for (const QString& line :
             {QStringLiteral("Server: 127.0.0.1\n"),
              QStringLiteral("Port: %1\n").arg(poster.address().port),
              QStringLiteral("User: %1\n").arg(QString::fromStdString(poster.address().user)),
              QStringLiteral("Database: %1\n").arg(QString::fromStdString(db.name())),
              QStringLiteral("/wadrinIP.txt (the user's own)\n"),
              QStringLiteral("/.config/Wadrin/WadrinRate.conf\n"),
              QStringLiteral("ok    INSERT on InvDetails\n"),
              QStringLiteral("ok    no cluster (wsrep_on is off)"),
              QStringLiteral("ok    DailyRate, InvDetails, NewDaily and Traceop can roll back\n"),
              QStringLiteral("ok    statements of up to 16777216 bytes (max_allowed_packet)\n"),
              QStringLiteral("today (2023-03-14) is posted, marked at 14:00:01\n"),
              QStringLiteral("Result: ready to post\n")})
            EXPECT_TRUE(r.out.contains(line)) << line.toStdString() << r.describe();
        EXPECT_TRUE(r.out.contains(
            QRegularExpression(QStringLiteral("\nWARN  workstation clock 2023-03-14 "
                                              "15:0[01]:\\d\\d UTC, server UTC_TIMESTAMP\\(\\) "))))
            << r.describe();
        EXPECT_FALSE((r.out + r.err).contains(QLatin1String(RestrictedUser::kPassword)));

        // Enough to post, not enough to audit: the check cannot read the invoice lines.
        const auto check = station.run({QStringLiteral("--check"), QStringLiteral("2023-03-14")});
        EXPECT_EQ(check.exitCode, 3) << check.describe();
        EXPECT_TRUE(check.err.contains(QStringLiteral("denied"))) << check.describe();
    }
    {
        std::vector<std::string> grants = posterGrants();
        grants.erase(std::find(grants.begin(), grants.end(), "INSERT ON InvDetails"));
        grants.erase(std::find(grants.begin(), grants.end(), "SELECT ON cashsp"));
        test::RestrictedUser lacking(db, grants);
        Workstation station(lacking.address());
        const auto r = station.run({QStringLiteral("--test-connection")});
        EXPECT_EQ(r.exitCode, 1) << r.describe();
        EXPECT_TRUE(r.out.contains(QStringLiteral("\nFAIL  INSERT on InvDetails: ")))
            << r.describe();
        EXPECT_TRUE(r.out.contains(QStringLiteral("\nFAIL  SELECT on cashsp: "))) << r.describe();
        EXPECT_EQ(r.out.count(QStringLiteral("\nFAIL  ")), 2) << r.describe();
        EXPECT_TRUE(r.out.contains(QStringLiteral("Result: NOT ready to post"))) << r.describe();
    }

    // A server out of reach, and no settings file at all.
    test::DatabaseAddress away = test::addressOf(db);
    const test::ClosedPort closed;
    away.port = closed.port();
    Workstation unreachable(away);
    Workstation bare;
    const std::pair<Workstation*, const char*> failures[] = {
        {&unreachable, "FAIL  database: Can't connect"},
        {&bare, "FAIL  settings: wadrinIP File does not exist"},
    };
    for (const auto& [station, failure] : failures) {
        SCOPED_TRACE(failure);
        const auto r = station->run({QStringLiteral("--test-connection")});
        EXPECT_EQ(r.exitCode, 1) << r.describe();
        EXPECT_TRUE(r.out.contains(QLatin1String(failure))) << r.describe();
    }
}

// A table gone: each command's record in the system log says which of its reads failed, while
// what it prints keeps the server's message as it is.
TEST(Commands, TheirRecordsNameTheReadThatFailed) {
    test::ScratchDatabase db(test::currentTestName());
    seedHotel(db);
    db.exec("DROP TABLE DailyRate");
    struct Case {
        QStringList arguments;
        int exitCode;
        const char* read;
    };
    const Case cases[] = {
        {{QStringLiteral("--post-missed")}, 2, "reading the date's posting marker"},
        {{QStringLiteral("--preview"), QStringLiteral("2023-03-14")},
         3,
         "reading the posting markers of the dates"},
        {{QStringLiteral("--report"), QStringLiteral("2023-03-14")},
         3,
         "reading the posting markers of the dates"},
        {{QStringLiteral("--test-connection")}, 1, "reading the posting markers of the dates"},
    };
    const QRegularExpression missing(QStringLiteral("Table '[^']*' doesn't exist"),
                                     QRegularExpression::CaseInsensitiveOption);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.arguments.join(u' ').toStdString());
        Workstation station(db);
        const auto r = station.run(c.arguments, QStringLiteral("2023-03-14 15:00:00"));
        EXPECT_EQ(r.exitCode, c.exitCode) << r.describe();
        EXPECT_TRUE((r.out + r.err).contains(missing)) << r.describe();
        EXPECT_FALSE((r.out + r.err).contains(QStringLiteral("(while"))) << r.describe();
        const QString log = station.systemLog();
        const QRegularExpression named(
            missing.pattern() + QStringLiteral(" \\(while ") +
                QRegularExpression::escape(QLatin1String(c.read)) + QStringLiteral("\\)$"),
            QRegularExpression::CaseInsensitiveOption | QRegularExpression::MultilineOption);
        EXPECT_EQ(log.count(named), 1) << log.toStdString();
    }
}

// Started by the autostart entry on a workstation without a settings file: a line on standard
// error, no box (it needs no window system to end), and nothing else.
TEST(Commands, AutostartWithoutSettingsEndsQuietly) {
    Workstation bare;
    const auto r = bare.run({QStringLiteral("--autostart")});
    ASSERT_TRUE(r.finished) << r.describe();
    EXPECT_EQ(r.exitCode, 0) << r.describe();
    EXPECT_TRUE(r.err.contains(QStringLiteral("WadrinRate: wadrinIP File does not exist")))
        << r.describe();
    EXPECT_FALSE(r.err.contains(QStringLiteral("Wadrin Rate: "))) << r.describe();
}

}  // namespace

namespace {

long long rowsOfThePosting(test::ScratchDatabase& db) {
    return db.count("DailyRate") + db.count("Traceop") + db.count("InvDetails") +
           db.count("NewDaily");
}

TEST(Commands, PostMissedPostsTodayOnceAfterItsWindowAsTheAutomaticPostingWould) {
    test::ScratchDatabase db(test::currentTestName());
    seedHotel(db);
    Workstation station(db);
    const QStringList postMissed = {QStringLiteral("--post-missed")};

    // Before the window and inside it, the date is the poster's: nothing is written.
    for (const char* moment : {"2023-03-14 13:30:00", "2023-03-14 14:03:00"}) {
        const auto r = station.run(postMissed, QLatin1String(moment));
        EXPECT_EQ(r.exitCode, 1) << moment << r.describe();
        EXPECT_TRUE(r.err.contains(QStringLiteral("has not passed yet"))) << r.describe();
    }
    EXPECT_EQ(rowsOfThePosting(db), 0);

    auto r = station.run(postMissed, QStringLiteral("2023-03-14 15:00:00"));
    EXPECT_EQ(r.exitCode, 0) << r.describe();
    EXPECT_TRUE(r.out.contains(QRegularExpression(
        QStringLiteral("^posted 2023-03-14: 2 rooms charged, invoice total 135\\.500, ledger "
                       "total 135\\.500, in \\d+\\.\\d s\n$"))))
        << r.describe();
    const long long written = rowsOfThePosting(db);

    // Twice posts once, and the second run is no error: today is posted.
    r = station.run(postMissed, QStringLiteral("2023-03-14 15:01:00"));
    EXPECT_EQ(r.exitCode, 0) << r.describe();
    EXPECT_EQ(r.out, QStringLiteral("2023-03-14 was already posted before this run; nothing "
                                    "written\n"))
        << r.describe();
    EXPECT_EQ(rowsOfThePosting(db), written);
    r = station.run({QStringLiteral("--check"), QStringLiteral("2023-03-14")});
    // Posted after its window: worth a look, no money wrong.
    EXPECT_EQ(r.exitCode, 1) << r.describe();

    // The same rows and texts as the poster writes for the same hotel inside the window, at the
    // time of the command.
    EXPECT_EQ(db.rows("SELECT XDate FROM DailyRate"), (std::vector<test::Row>{{"2023-03-14"}}));
    EXPECT_EQ(db.rows(test::kPostingTraceSql), test::kPostingTraceOf14March);
    EXPECT_EQ(db.rows(test::kInvoiceLinesSql), test::kInvoiceLinesOf14March);
    EXPECT_EQ(db.rows(test::kLedgerLinesSql), test::kLedgerLinesOf14March);
    EXPECT_EQ(db.rows("SELECT XTime >= '15:00:00' FROM DailyRate"),
              (std::vector<test::Row>{{"1"}}));
}

// The poster running after the window with today unposted says so once, and the command it
// names posts the date beside it.
TEST(Commands, ThePosterSaysOnceThatTodayWasNotPosted) {
    test::ScratchDatabase db(test::currentTestName());
    seedHotel(db);
    Workstation station(db);
    const QString notice = QStringLiteral(
        "Today's rent (14/03/2023) was not posted, and its posting window (14:00:00 to 14:05:00) "
        "has passed. WadrinRate --post-missed posts it now.");

    QProcess* program = station.start(QStringLiteral("2023-03-14 14:59:56"));
    ASSERT_TRUE(waitFor([&] { return station.errorBoxLines(program).contains(notice); }, 30000))
        << station.errorBoxLines(program).join(u'|').toStdString();
    // Ticks of 15:00, which read DailyRate for the hourly refresh, pass without a second notice.
    ASSERT_TRUE(test::waitForWholeTicks(db, 1, 30000));
    EXPECT_EQ(station.errorBoxLines(program).count(notice), 1);
    EXPECT_EQ(station.errorBoxLines(program).size(), 1)
        << station.errorBoxLines(program).join(u'|').toStdString();

    const auto r =
        station.run({QStringLiteral("--post-missed")}, QStringLiteral("2023-03-14 15:00:30"));
    EXPECT_EQ(r.exitCode, 0) << r.describe();
    EXPECT_EQ(db.count("DailyRate"), 1);
    EXPECT_EQ(program->state(), QProcess::Running);
    EXPECT_TRUE(Workstation::terminate(program));
}

}  // namespace
