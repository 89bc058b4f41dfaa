// What --post-missed reports is what the database holds: a commit whose answer was lost on the
// way is found committed, and tables that cannot roll back are refused before anything is written.
#include <gtest/gtest.h>

#include <QProcess>
#include <QRegularExpression>
#include <QString>
#include <memory>

#include "Hotel.h"
#include "support/NetworkProxy.h"
#include "support/ProgramRunner.h"
#include "support/TestDatabase.h"

namespace wadrin::test {
namespace {

class PostMissedOutcomeTest : public ::testing::Test {
  protected:
    PostMissedOutcomeTest() { db.exec(smallHotelSql(3)); }
    long long onTheDate(const std::string& table) {
        return std::stoll(
            db.scalar("SELECT COUNT(*) FROM " + table + " WHERE XDate = '2023-03-14'"));
    }

    ScratchDatabase db{currentTestName()};
};

// A connection lost during the commit is settled by reading the marker on a new connection: the
// date is posted when the server committed, not posted when it rolled back, and of unknown
// outcome, with its own exit code, when the marker cannot be read.
TEST_F(PostMissedOutcomeTest, ACommitLostOnTheWayIsSettledByTheMarker) {
    using Loss = NetworkProxy::CommitLoss;
    struct Case {
        const char* what;
        Loss loss;
        int exitCode;
        const char* said;
        long long rowsOnTheDate;  // of DailyRate, and of NewDaily and InvDetails per room
    };
    const Case cases[] = {
        {"the answer lost", Loss::AnswerLost, 0,
         "lost during the commit of the posting of 2023-03-14; its marker is committed", 1},
        {"the commit never arriving", Loss::NeverArrives, 2,
         "--post-missed: 2023-03-14 was not posted: ", 0},
        {"the answer lost and the server out of reach", Loss::AnswerLostThenDown, 3,
         "outcome unknown. Run ", 1},
    };
    const TestServer& server = TestServer::get();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ScratchDatabase hotel(currentTestName() + "_" + std::to_string(&c - cases));
        hotel.exec(smallHotelSql(3));
        NetworkProxy proxy(server.host, server.port);
        DatabaseAddress address = addressOf(hotel);
        address.host = "127.0.0.1";
        address.port = proxy.port();
        Workstation station(address);
        proxy.loseNextCommit(c.loss);

        const auto r =
            station.run({QStringLiteral("--post-missed")}, QStringLiteral("2023-03-14 15:00:00"));
        ASSERT_EQ(proxy.commitsLost(), 1) << r.describe();
        EXPECT_EQ(r.exitCode, c.exitCode) << r.describe();
        EXPECT_TRUE(r.err.contains(QLatin1String(c.said))) << r.describe();
        EXPECT_EQ(r.out.startsWith(QStringLiteral("posted 2023-03-14: 3 rooms charged")),
                  c.exitCode == 0)
            << r.describe();
        EXPECT_EQ(r.err.contains(QStringLiteral("rolled back")), c.exitCode == 2) << r.describe();
        for (const char* table : {"DailyRate", "NewDaily", "InvDetails"}) {
            const long long perRoom = std::string(table) == "DailyRate" ? 1 : 3;
            EXPECT_EQ(hotel.scalar(std::string("SELECT COUNT(*) FROM ") + table +
                                   " WHERE XDate = '2023-03-14'"),
                      std::to_string(c.rowsOnTheDate * perRoom))
                << table;
        }
    }
}

TEST_F(PostMissedOutcomeTest, TablesThatCannotRollBackAreRefusedWithNothingWritten) {
    db.exec("ALTER TABLE NewDaily ENGINE=MyISAM");
    Workstation station(db);
    const auto r =
        station.run({QStringLiteral("--post-missed")}, QStringLiteral("2023-03-14 15:00:00"));
    EXPECT_EQ(r.exitCode, 1) << r.describe();
    EXPECT_TRUE(
        r.err.contains(QStringLiteral("the tables NewDaily of the hotel database cannot "
                                      "roll back")))
        << r.describe();
    EXPECT_TRUE(r.err.contains(QStringLiteral("\"Tables that cannot roll back\""))) << r.describe();
    EXPECT_EQ(onTheDate("DailyRate"), 0);
    EXPECT_EQ(onTheDate("NewDaily"), 0);
    EXPECT_EQ(onTheDate("Traceop"), 0);
}

// The safety net's exit codes: 0 whenever nothing is missed, whoever posted and on whatever
// tables; before today's window it judges yesterday and writes nothing.
TEST_F(PostMissedOutcomeTest, ExitCodesSayWhetherADateIsMissed) {
    struct Case {
        const char* what;
        const char* setUp;  // SQL on the hotel, whose 13 March is posted
        const char* clock;
        int exitCode;
        const char* said;  // on standard output for 0, on standard error otherwise
        long long markersOfThe14th;
    };
    const char* const postedThe14th =
        "INSERT INTO DailyRate (XDate, XTime) VALUES ('2023-03-14', '14:00:01')";
    const Case cases[] = {
        {"posted already", postedThe14th, "2023-03-14 15:00:00", 0,
         "2023-03-14 was already posted before this run; nothing written", 1},
        {"posted already, tables that cannot roll back",
         "ALTER TABLE NewDaily ENGINE=MyISAM; ALTER TABLE DailyRate ENGINE=MyISAM; "
         "INSERT INTO DailyRate (XDate, XTime) VALUES ('2023-03-14', '14:00:01')",
         "2023-03-14 15:00:00", 0, "2023-03-14 was already posted before this run", 1},
        {"missed", "", "2023-03-14 15:00:00", 0, "posted 2023-03-14: 3 rooms charged", 1},
        {"the next morning, yesterday posted", "", "2023-03-14 08:30:00", 0,
         "2023-03-13 is posted, and today's posting window (14:00:00 to 14:05:00) has not passed "
         "yet: nothing missed",
         0},
        {"the next morning, yesterday missed", "DELETE FROM DailyRate", "2023-03-14 08:30:00", 1,
         "2023-03-13 was not posted", 0},
        {"in the window, yesterday missed", "DELETE FROM DailyRate", "2023-03-14 14:02:00", 1,
         "WadrinRate --check 2023-03-13 tells what is missing", 0},
        {"refused, tables that cannot roll back", "ALTER TABLE NewDaily ENGINE=MyISAM",
         "2023-03-14 15:00:00", 1, "cannot roll back", 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ScratchDatabase hotel(currentTestName() + "_" + std::to_string(&c - cases));
        hotel.exec(smallHotelSql(3));
        if (*c.setUp) hotel.exec(c.setUp);
        Workstation station(hotel);
        const auto r = station.run({QStringLiteral("--post-missed")}, QLatin1String(c.clock));
        EXPECT_EQ(r.exitCode, c.exitCode) << r.describe();
        EXPECT_TRUE((c.exitCode == 0 ? r.out : r.err).contains(QLatin1String(c.said)))
            << r.describe();
        EXPECT_EQ(hotel.scalar("SELECT COUNT(*) FROM DailyRate WHERE XDate = '2023-03-14'"),
                  std::to_string(c.markersOfThe14th));
    }
}

// A posting that holds the lock after the window (begun inside it, or lost with the lock) is
// waited for, as the command says; once it lets go, the marker decides: here it rolled back, so
// the date is posted now.
TEST_F(PostMissedOutcomeTest, WaitsForAPostingThatStillHoldsTheLock) {
    Workstation station(db);
    auto poster = std::make_unique<HeldConnection>(db);
    ASSERT_EQ(poster->rows("SELECT GET_LOCK(" + postingLockNameSql() + ", 0)")[0][0], "1");
    QProcess* run = station.startHeadless({QStringLiteral("--post-missed")},
                                          QStringLiteral("2023-03-14 15:00:00"));
    const QRegularExpression waiting(
        QStringLiteral("^another workstation is posting 2023-03-14 now; waiting at most \\d+ s "
                       "for it to end\n"));
    ASSERT_TRUE(waitFor([&] { return station.standardOutput(run).contains(waiting); }, 30000))
        << station.standardOutput(run).toStdString() << station.standardError(run).toStdString();
    EXPECT_EQ(run->state(), QProcess::Running);
    EXPECT_EQ(onTheDate("DailyRate"), 0);
    poster.reset();
    ASSERT_TRUE(run->waitForFinished(30000));
    EXPECT_EQ(run->exitCode(), 0) << station.standardError(run).toStdString();
    EXPECT_TRUE(station.standardOutput(run).contains(QRegularExpression(
        waiting.pattern() + QStringLiteral("posted 2023-03-14: 3 rooms charged"))))
        << station.standardOutput(run).toStdString();
    EXPECT_EQ(onTheDate("DailyRate"), 1);
    EXPECT_EQ(onTheDate("InvDetails"), 3);
}

}  // namespace
}  // namespace wadrin::test
