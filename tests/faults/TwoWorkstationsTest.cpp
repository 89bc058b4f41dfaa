// Two workstations, each running the real program on the same hotel database, reach the posting
// window at the same moment, date after date.
#include <gtest/gtest.h>

#include <QDateTime>
#include <QProcess>
#include <map>

#include "Hotel.h"
#include "support/ProgramRunner.h"
#include "support/TestDatabase.h"

namespace wadrin::test {
namespace {

TEST(TwoWorkstations, EachDateIsPostedOnceWhenBothReachTheWindowTogether) {
    ScratchDatabase db(currentTestName());
    db.exec(smallHotelSql(4));

    // Each workstation under a host name of its own shows which one posted a date. Where the
    // machine does not allow that, both share its name: the test runs all the same and is
    // reported as skipped at the end, with the reason.
    const bool ownHostNames = Workstation::canSetHostName();
    const QStringList names = {QStringLiteral("frontdesk-1"), QStringLiteral("frontdesk-2")};
    Workstation one(db), two(db);
    if (ownHostNames) {
        one.setHostName(names[0]);
        two.setHostName(names[1]);
    }

    const auto moment = [](int day) {
        return QDateTime(QDate(2023, 3, day), QTime(13, 59, 58), Qt::UTC);
    };
    QProcess* first = one.startMovable(moment(13));
    QProcess* second = two.startMovable(moment(13));

    for (int day : {14, 15, 16}) {
        SCOPED_TRACE(day);
        const std::string date = "2023-03-" + std::to_string(day);
        // The ledger is held locked: the workstation that takes the date stops in its posting
        // with the posting lock held, until the other one has ticked whole inside the window.
        HeldConnection ledger(db);
        const std::string ledgerId = ledger.rows("SELECT CONNECTION_ID()").at(0).at(0);
        ledger.exec("LOCK TABLES NewDaily WRITE");
        one.moveClockTo(moment(day));
        two.moveClockTo(moment(day));
        ASSERT_TRUE(waitFor(
            [&] {
                return db.scalar(
                           "SELECT COUNT(*) FROM information_schema.PROCESSLIST WHERE DB = '" +
                           db.name() +
                           "' AND STATE = 'Waiting for table metadata lock' AND INFO LIKE "
                           "'%NewDaily%'") == "1";
            },
            60000))
            << "no posting reached the ledger";
        const std::string poster = db.scalar("SELECT IS_USED_LOCK(" + postingLockNameSql() + ")");
        ASSERT_NE(poster, "NULL");
        // The other workstation's connection runs eight more statements meanwhile: more than a
        // whole tick, which inside the window is the marker test and the refused lock attempt.
        // (Its statements on the marker table cannot be waited for under a table lock: the held
        // posting keeps that table in use. The test's own connections that are just closing show
        // here too, but never run that many.)
        const std::string otherStatements =
            "SELECT ID, QUERY_ID FROM information_schema.PROCESSLIST WHERE DB = DATABASE() AND "
            "ID NOT IN (CONNECTION_ID(), " +
            poster + ", " + ledgerId + ")";
        std::map<std::string, long long> firstSeen;
        EXPECT_TRUE(waitFor(
            [&] {
                for (const Row& row : db.rows(otherStatements)) {
                    const auto [seen, fresh] = firstSeen.emplace(row[0], std::stoll(row[1]));
                    if (!fresh && std::stoll(row[1]) >= seen->second + 8) return true;
                }
                return false;
            },
            30000))
            << "the other workstation did not tick while the posting was held";
        EXPECT_EQ(db.scalar("SELECT IS_USED_LOCK(" + postingLockNameSql() + ")"), poster);
        EXPECT_EQ(db.scalar("SELECT COUNT(*) FROM DailyRate WHERE XDate = '" + date + "'"), "0");
        ledger.exec("UNLOCK TABLES");
        ASSERT_TRUE(waitFor([&] { return db.scalar(summariesOnSql(date)) == "1"; }, 60000))
            << "the date was not posted";
        // Both go on ticking inside the window, and neither posts the date again.
        ASSERT_TRUE(waitForWholeTicks(db, 2, 60000)) << "the workstations do not both tick";

        const std::string onDate = " WHERE XDate = '" + date + "'";
        EXPECT_EQ(db.scalar("SELECT COUNT(*) FROM DailyRate" + onDate), "1");
        EXPECT_EQ(db.scalar("SELECT COUNT(*) FROM InvDetails" + onDate), "4");
        EXPECT_EQ(db.scalar("SELECT COUNT(*) FROM NewDaily" + onDate), "4");
        EXPECT_EQ(db.scalar(summariesOnSql(date)), "1");
        EXPECT_EQ(db.scalar("SELECT COUNT(*) FROM Traceop" + onDate + " AND HEX(Operation) = '" +
                            kPostingStartActionHex + "'"),
                  "1");
        // One workstation posted the date: every room row of it carries that one's name.
        const auto posters = db.rows("SELECT DISTINCT PC FROM Traceop" + onDate +
                                     " AND HEX(Operation) = '" + kRoomActionHex + "'");
        ASSERT_EQ(posters.size(), 1u);
        if (ownHostNames) {
            EXPECT_TRUE(names.contains(QString::fromStdString(posters[0][0]))) << posters[0][0];
        }
    }

    EXPECT_TRUE(db.rows(kDuplicateChargesSql).empty());
    EXPECT_EQ(first->state(), QProcess::Running);
    EXPECT_EQ(second->state(), QProcess::Running);
    EXPECT_EQ(one.errorBoxLines(first), QStringList());
    EXPECT_EQ(two.errorBoxLines(second), QStringList());
    if (!ownHostNames) {
        GTEST_SKIP() << "unshare --uts is not allowed here: both workstations ran under this "
                        "machine's host name, so which one posted each date was not checked";
    }
}

}  // namespace
}  // namespace wadrin::test
