// The real program beside a database server that goes down and comes back. Each test has a
// server of its own, since the shared one must stay up for the other tests.
#include <gtest/gtest.h>
#include <mysql.h>
#include <signal.h>

#include <QDateTime>
#include <QProcess>
#include <iostream>
#include <memory>

#include "Hotel.h"
#include "PrivateServer.h"

namespace wadrin::test {
namespace {

QDateTime at(int day, int hour, int minute, int second) {
    return QDateTime(QDate(2023, 3, day), QTime(hour, minute, second), Qt::UTC);
}

// A front-desk program's session on the server, kept open.
class DeskSession {
  public:
    explicit DeskSession(const DatabaseAddress& a) : mysql_(mysql_init(nullptr)) {
        if (!mysql_real_connect(mysql_, a.host.c_str(), a.user.c_str(), a.password.c_str(),
                                a.database.c_str(), static_cast<unsigned>(a.port), nullptr, 0))
            ADD_FAILURE() << "desk session: " << mysql_error(mysql_);
    }
    ~DeskSession() { mysql_close(mysql_); }
    DeskSession(const DeskSession&) = delete;
    DeskSession& operator=(const DeskSession&) = delete;

    long long id() const { return static_cast<long long>(mysql_thread_id(mysql_)); }
    // Whether the server still answers on it.
    bool alive() {
        if (mysql_real_query(mysql_, "SELECT 1", 8) != 0) return false;
        mysql_free_result(mysql_store_result(mysql_));
        return true;
    }

  private:
    MYSQL* mysql_;
};

class DatabaseLossTest : public ::testing::Test {
  protected:
    DatabaseLossTest() { server.exec(smallHotelSql(5)); }

    bool posted(const std::string& date) { return server.scalar(summariesOnSql(date)) == "1"; }
    std::string count(const std::string& table, const std::string& date) {
        return server.scalar("SELECT COUNT(*) FROM " + table + " WHERE XDate = '" + date + "'");
    }

    PrivateServer server;
    Workstation station{server.address()};
};

// The server goes down in order or crashes.
class ServerLostInARunTest : public DatabaseLossTest,
                             public ::testing::WithParamInterface<PrivateServer::Stop> {};

INSTANTIATE_TEST_SUITE_P(ShutdownOrCrash, ServerLostInARunTest,
                         ::testing::Values(PrivateServer::Stop::Shutdown,
                                           PrivateServer::Stop::Crash),
                         [](const auto& info) {
                             return info.param == PrivateServer::Stop::Crash ? "Crash" : "Shutdown";
                         });

TEST_P(ServerLostInARunTest, StoppedInTheMiddleOfARunAndBackInsideTheWindowThenTheDateIsWhole) {
    // The first ledger line of room 103 holds the run long enough to stop the server under it.
    // The count of pauses is kept in MyISAM, which neither the rollback nor the restart undoes,
    // so the posting after the restart does not pause again.
    server.exec(
        "CREATE TABLE pauses (n INT) ENGINE=MyISAM; INSERT INTO pauses VALUES (0);"
        "CREATE TRIGGER slow_room BEFORE INSERT ON NewDaily FOR EACH ROW BEGIN "
        "IF NEW.Room = 103 THEN UPDATE pauses SET n = n + 1; "
        "IF (SELECT n FROM pauses) = 1 THEN SET @pause = SLEEP(30); END IF; END IF; END");
    QProcess* program = station.startMovable(at(14, 13, 59, 57));

    // The table of pauses stays locked while the statement sleeps; the server's list of
    // sessions tells without waiting.
    ASSERT_TRUE(waitFor(
        [&] {
            return server.scalar(
                       "SELECT COUNT(*) FROM information_schema.PROCESSLIST WHERE "
                       "STATE = 'User sleep'") == "1";
        },
        60000))
        << "the run did not reach room 103";
    server.halt(GetParam());
    ASSERT_TRUE(waitFor([&] { return !station.errorBoxLines(program).isEmpty(); }, 60000))
        << "no error was shown for the lost server";
    server.resume();
    ASSERT_EQ(program->state(), QProcess::Running);

    // Nothing of the interrupted posting is left, and a later tick inside the window posts the
    // date from the start.
    ASSERT_TRUE(waitFor([&] { return posted("2023-03-14"); }, 60000))
        << "the date was not posted after the restart; errors shown: "
        << station.errorBoxLines(program).join(u'|').toStdString();
    EXPECT_EQ(program->state(), QProcess::Running);
    EXPECT_EQ(server.rows("SELECT XDate FROM DailyRate ORDER BY XDate"),
              (std::vector<Row>{{"2023-03-13"}, {"2023-03-14"}}));
    EXPECT_EQ(count("NewDaily", "2023-03-14"), "5");
    EXPECT_EQ(count("InvDetails", "2023-03-14"), "5");
    EXPECT_EQ(server.scalar("SELECT COUNT(*) FROM Traceop WHERE XDate = '2023-03-14' AND "
                            "HEX(Operation) = '" +
                            kPostingStartActionHex + "'"),
              "1");
    EXPECT_TRUE(server.rows(kDuplicateChargesSql).empty());
    std::cerr << "errors shown: " << station.errorBoxLines(program).join(u'|').toStdString()
              << "\n";
    EXPECT_TRUE(Workstation::terminate(program));
}

// Workstations often start before the server of a morning.
TEST_F(DatabaseLossTest, ServerDownWhenTheProgramStartsAndBackBeforeTheWindowThenTheDateIsPosted) {
    server.halt();
    QProcess* program = station.startMovable(at(14, 13, 58, 0));
    ASSERT_TRUE(waitFor([&] { return !station.errorBoxLines(program).isEmpty(); }, 60000))
        << "no error was shown for the server that is down";
    EXPECT_TRUE(station.errorBoxLines(program).first().startsWith(u"Can't connect"))
        << station.errorBoxLines(program).join(u'|').toStdString();
    // What the box shows is kept in the system log too, as an error.
    EXPECT_TRUE(station.systemLog().contains(QStringLiteral("3 WadrinRate[%1]: %2\n")
                                                 .arg(program->processId())
                                                 .arg(station.errorBoxLines(program).first())))
        << station.systemLog().toStdString();
    server.resume();
    station.moveClockTo(at(14, 13, 59, 57));

    ASSERT_TRUE(waitFor([&] { return posted("2023-03-14"); }, 60000))
        << "no posting once the server was back; errors shown: "
        << station.errorBoxLines(program).join(u'|').toStdString();
    EXPECT_EQ(program->state(), QProcess::Running);
    EXPECT_EQ(count("DailyRate", "2023-03-14"), "1");
    EXPECT_EQ(count("NewDaily", "2023-03-14"), "5");
    EXPECT_EQ(count("InvDetails", "2023-03-14"), "5");
    EXPECT_TRUE(Workstation::terminate(program));
}

TEST_F(DatabaseLossTest, ServerRestartedWhileIdleThenThePostingWorks) {
    QProcess* program = station.startMovable(at(14, 13, 50, 0));
    ASSERT_TRUE(
        waitFor([&] { return server.scalar("SELECT COUNT(*) FROM Traceop") == "1"; }, 30000))
        << "the program did not start";

    server.halt();
    server.resume();
    station.moveClockTo(at(14, 13, 59, 57));

    ASSERT_TRUE(waitFor([&] { return posted("2023-03-14"); }, 60000))
        << "no posting after the restart; errors shown: "
        << station.errorBoxLines(program).join(u'|').toStdString();
    EXPECT_EQ(program->state(), QProcess::Running);
    EXPECT_EQ(count("DailyRate", "2023-03-14"), "1");
    EXPECT_EQ(count("NewDaily", "2023-03-14"), "5");
    EXPECT_EQ(count("InvDetails", "2023-03-14"), "5");
    EXPECT_TRUE(server.rows(kDuplicateChargesSql).empty());
    // At most the one statement that met the dropped connection failed.
    EXPECT_LE(station.errorBoxLines(program).size(), 1)
        << station.errorBoxLines(program).join(u'|').toStdString();
    std::cerr << "errors shown: " << station.errorBoxLines(program).join(u'|').toStdString()
              << "\n";
    EXPECT_TRUE(Workstation::terminate(program));
}

// A restarted server hands out the connection ids of its earlier run again. Sessions of the
// front desk that take the id of the posting's lost session right after the restart are not
// ended when the poster reconnects, and the date is posted once.
TEST_F(DatabaseLossTest, ServerRestartedUnderAPostingThenTheSessionsThatTookItsIdAreNotEnded) {
    server.exec(
        "CREATE TABLE pauses (n INT) ENGINE=MyISAM; INSERT INTO pauses VALUES (0);"
        "CREATE TRIGGER slow_room BEFORE INSERT ON NewDaily FOR EACH ROW BEGIN "
        "IF NEW.Room = 103 THEN UPDATE pauses SET n = n + 1; "
        "IF (SELECT n FROM pauses) = 1 THEN SET @pause = SLEEP(30); END IF; END IF; END");
    // Sessions come and go before the poster connects, so the ids after the restart reach its id
    // only after a few new sessions.
    for (int i = 0; i < 30; ++i) server.scalar("SELECT 1");
    QProcess* program = station.startMovable(at(14, 13, 59, 57));
    const std::string sleeping =
        "SELECT ID FROM information_schema.PROCESSLIST WHERE STATE = 'User sleep'";
    ASSERT_TRUE(waitFor([&] { return server.rows(sleeping).size() == 1; }, 60000))
        << "the run did not reach room 103";
    const long long postingSession = std::stoll(server.scalar(sleeping));

    // The poster is held still until the desks have connected after the restart.
    const pid_t pid = static_cast<pid_t>(program->processId());
    ::kill(pid, SIGSTOP);
    server.halt(PrivateServer::Stop::Crash);
    server.resume();
    std::vector<std::unique_ptr<DeskSession>> desks;
    while (desks.size() < 200 && (desks.empty() || desks.back()->id() < postingSession))
        desks.push_back(std::make_unique<DeskSession>(server.address()));
    ::kill(pid, SIGCONT);
    ASSERT_EQ(desks.back()->id(), postingSession) << "no desk took the posting's old id";

    ASSERT_TRUE(waitFor([&] { return posted("2023-03-14"); }, 60000))
        << "the date was not posted after the restart; errors shown: "
        << station.errorBoxLines(program).join(u'|').toStdString();
    for (const auto& desk : desks) EXPECT_TRUE(desk->alive()) << "desk session " << desk->id();
    EXPECT_EQ(count("DailyRate", "2023-03-14"), "1");
    EXPECT_EQ(count("NewDaily", "2023-03-14"), "5");
    EXPECT_TRUE(server.rows(kDuplicateChargesSql).empty());
    EXPECT_TRUE(Workstation::terminate(program));
}

}  // namespace
}  // namespace wadrin::test
