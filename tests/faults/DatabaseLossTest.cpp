// The real program beside a database server that goes down and comes back. Each test has a
// server of its own, since the shared one must stay up for the other tests.
#include <gtest/gtest.h>

#include <QDateTime>
#include <QProcess>
#include <iostream>

#include "Hotel.h"
#include "PrivateServer.h"

namespace wadrin::test {
namespace {

QDateTime at(int day, int hour, int minute, int second) {
    return QDateTime(QDate(2023, 3, day), QTime(hour, minute, second), Qt::UTC);
}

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

TEST_F(DatabaseLossTest, ServerStoppedInTheMiddleOfARunThenTheNextDateIsPosted) {
    // The ledger line of room 103 holds the run long enough to stop the server under it.
    server.exec(
        "CREATE TRIGGER slow_room BEFORE INSERT ON NewDaily FOR EACH ROW "
        "SET @pause = IF(NEW.Room = 103, SLEEP(30), 0)");
    QProcess* program = station.startMovable(at(14, 13, 59, 57));

    ASSERT_TRUE(waitFor(
        [&] { return server.scalar("SELECT COUNT(*) FROM InvDetails WHERE ROOM = 103") == "1"; },
        60000))
        << "the run did not reach room 103";
    server.halt();
    ASSERT_TRUE(waitFor([&] { return !station.errorBoxLines(program).isEmpty(); }, 60000))
        << "no error was shown for the lost server";
    server.resume();
    server.exec("DROP TRIGGER slow_room");
    ASSERT_EQ(program->state(), QProcess::Running);

    // The date stays marked, with the rooms before the failure charged; the next date is
    // posted in full by the same process.
    station.moveClockTo(at(15, 13, 59, 57));
    ASSERT_TRUE(waitFor([&] { return posted("2023-03-15"); }, 60000))
        << "the next date was not posted; errors shown: "
        << station.errorBoxLines(program).join(u'|').toStdString();
    EXPECT_EQ(program->state(), QProcess::Running);

    EXPECT_EQ(server.rows("SELECT XDate FROM DailyRate ORDER BY XDate"),
              (std::vector<Row>{{"2023-03-13"}, {"2023-03-14"}, {"2023-03-15"}}));
    EXPECT_EQ(server.rows("SELECT Room FROM NewDaily WHERE XDate = '2023-03-14' ORDER BY Room"),
              (std::vector<Row>{{"101"}, {"102"}}));
    EXPECT_EQ(server.rows("SELECT ROOM FROM InvDetails WHERE XDate = '2023-03-14' ORDER BY ROOM"),
              (std::vector<Row>{{"101"}, {"102"}, {"103"}}));
    EXPECT_EQ(count("NewDaily", "2023-03-15"), "5");
    EXPECT_EQ(count("InvDetails", "2023-03-15"), "5");
    EXPECT_TRUE(server.rows(kDuplicateChargesSql).empty());
    EXPECT_FALSE(posted("2023-03-14"));  // the failed run wrote no summary row
    std::cerr << "errors shown: " << station.errorBoxLines(program).join(u'|').toStdString()
              << "\n";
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

}  // namespace
}  // namespace wadrin::test
