// What --post-missed reports is what the database holds: a commit whose answer was lost on the
// way is found committed, and tables that cannot roll back are refused before anything is written.
#include <gtest/gtest.h>

#include <QString>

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

TEST_F(PostMissedOutcomeTest, ACommitWhoseAnswerIsLostIsReportedAsPosted) {
    const TestServer& server = TestServer::get();
    NetworkProxy proxy(server.host, server.port);
    DatabaseAddress address = addressOf(db);
    address.host = "127.0.0.1";
    address.port = proxy.port();
    Workstation station(address);
    proxy.dropAfterNextCommitAnswer();

    const auto r =
        station.run({QStringLiteral("--post-missed")}, QStringLiteral("2023-03-14 15:00:00"));
    ASSERT_EQ(proxy.commitAnswersDropped(), 1) << r.describe();
    EXPECT_EQ(r.exitCode, 0) << r.describe();
    EXPECT_TRUE(r.out.startsWith(QStringLiteral("posted 2023-03-14: 3 rooms charged")))
        << r.describe();
    EXPECT_TRUE(
        r.err.contains(QStringLiteral("lost during the commit of the posting of "
                                      "2023-03-14; its marker is committed")))
        << r.describe();
    EXPECT_FALSE(r.err.contains(QStringLiteral("rolled back"))) << r.describe();
    EXPECT_EQ(onTheDate("DailyRate"), 1);
    EXPECT_EQ(onTheDate("NewDaily"), 3);
    EXPECT_EQ(onTheDate("InvDetails"), 3);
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

}  // namespace
}  // namespace wadrin::test
