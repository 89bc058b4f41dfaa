// A server that resolves table names with regard to letter case (lower_case_table_names=0,
// MariaDB's default on Linux), where the hotel's programs need it to ignore case: the connection
// test and the poster name the setting instead of failing on a table "that does not exist".
#include <gtest/gtest.h>

#include "Hotel.h"
#include "PrivateServer.h"

namespace wadrin::test {
namespace {

class CaseSensitiveServer : public ::testing::Test {
  protected:
    CaseSensitiveServer() { server.exec(smallHotelSql(3)); }

    PrivateServer server{PrivateServer::TableNames::CaseSensitive};
};

TEST_F(CaseSensitiveServer, TheConnectionTestNamesTheSetting) {
    ASSERT_EQ(server.scalar("SELECT @@lower_case_table_names"), "0");
    Workstation station(server.address());
    const auto r = station.run({QStringLiteral("--test-connection")});
    EXPECT_EQ(r.exitCode, 1) << r.describe();
    EXPECT_TRUE(r.out.contains(
        QStringLiteral("\nFAIL  the server compares table names with regard to letter case "
                       "(lower_case_table_names = 0); the poster needs 1\n")))
        << r.describe();
    EXPECT_TRUE(r.out.contains(QStringLiteral("Result: NOT ready to post"))) << r.describe();
}

TEST_F(CaseSensitiveServer, ThePosterRefusesNamingTheSettingAndWritesNothing) {
    Workstation station(server.address());
    const auto r =
        station.run({QStringLiteral("--post-missed")}, QStringLiteral("2023-03-14 15:00:00"));
    EXPECT_EQ(r.exitCode, 1) << r.describe();
    EXPECT_TRUE(r.err.contains(
        QStringLiteral("Nothing was posted: the database server compares table names with regard "
                       "to letter case (lower_case_table_names = 0)")))
        << r.describe();
    for (const char* table : {"DailyRate", "NewDaily", "InvDetails", "Traceop"})
        EXPECT_EQ(server.scalar(std::string("SELECT COUNT(*) FROM ") + table +
                                " WHERE XDate = '2023-03-14'"),
                  "0")
            << table;
}

}  // namespace
}  // namespace wadrin::test
