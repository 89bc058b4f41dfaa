// The network between a workstation and the server goes silent in the middle of a posting: no
// reset, no close. The server must not keep the cut-off session, with the posting's lock and
// uncommitted marker, for hours: the date is still posted, whole and once, inside its window.
// Takes about a minute and a half of real time.
#include <gtest/gtest.h>

#include <QDateTime>
#include <QElapsedTimer>
#include <QProcess>
#include <iostream>

#include "Hotel.h"
#include "support/NetworkProxy.h"
#include "support/ProgramRunner.h"
#include "support/TestDatabase.h"

namespace wadrin::test {
namespace {

TEST(SilentLinkTest, ASessionCutOffMidwayEndsWithinTwoMinutesAndTheWindowStillPostsTheDate) {
    ScratchDatabase db(currentTestName());
    // The first ledger line of room 103 holds the run for five seconds, once: the count of
    // pauses is kept in MyISAM, which the rollback does not undo.
    db.exec(smallHotelSql(5) +
            ";CREATE TABLE pauses (n INT) ENGINE=MyISAM; INSERT INTO pauses VALUES (0);"
            "CREATE TRIGGER slow_room BEFORE INSERT ON NewDaily FOR EACH ROW BEGIN "
            "IF NEW.Room = 103 THEN UPDATE pauses SET n = n + 1; "
            "IF (SELECT n FROM pauses) = 1 THEN SET @pause = SLEEP(5); END IF; END IF; END");
    const TestServer& server = TestServer::get();
    NetworkProxy proxy(server.host, server.port);
    DatabaseAddress address = addressOf(db);
    address.host = "127.0.0.1";
    address.port = proxy.port();
    Workstation station(address);

    QElapsedTimer sinceStart;
    sinceStart.start();
    QProcess* program =
        station.startMovable(QDateTime(QDate(2023, 3, 14), QTime(13, 59, 57), Qt::UTC));
    const std::string sleeping =
        "SELECT ID FROM information_schema.PROCESSLIST WHERE STATE = 'User sleep' AND DB = '" +
        db.name() + "'";
    ASSERT_TRUE(waitFor([&] { return !db.rows(sleeping).empty(); }, 60000))
        << "the run did not reach room 103";
    const std::string session = db.scalar(sleeping);
    proxy.silenceOpenConnections();
    QElapsedTimer sinceSilence;
    sinceSilence.start();

    const std::string alive =
        "SELECT COUNT(*) FROM information_schema.PROCESSLIST WHERE ID = " + session;
    ASSERT_TRUE(waitFor([&] { return db.scalar(alive) == "0"; }, 180000))
        << "the cut-off session is still on the server";
    const double sessionLived = sinceSilence.elapsed() / 1000.0;
    std::cerr << "the cut-off session ended " << sessionLived << " s after the link went silent\n";
    EXPECT_LT(sessionLived, 120);

    ASSERT_TRUE(waitFor([&] { return db.scalar(summariesOnSql("2023-03-14")) == "1"; }, 120000))
        << "not posted; errors shown: " << station.errorBoxLines(program).join(u'|').toStdString();
    // The program's clock started at 13:59:57 and runs at the real pace.
    EXPECT_LT(sinceStart.elapsed(), (5 * 60 + 3) * 1000) << "posted after the window";
    std::cerr << "posted " << sinceSilence.elapsed() / 1000.0 << " s after the link went silent\n";

    EXPECT_EQ(db.scalar("SELECT COUNT(*) FROM DailyRate WHERE XDate = '2023-03-14'"), "1");
    EXPECT_EQ(db.scalar("SELECT COUNT(*) FROM NewDaily WHERE XDate = '2023-03-14'"), "5");
    EXPECT_EQ(db.scalar("SELECT COUNT(*) FROM InvDetails WHERE XDate = '2023-03-14'"), "5");
    EXPECT_EQ(db.scalar("SELECT COUNT(*) FROM Traceop WHERE XDate = '2023-03-14' AND "
                        "HEX(Operation) = '" +
                        kPostingStartActionHex + "'"),
              "1");
    EXPECT_TRUE(db.rows(kDuplicateChargesSql).empty());
    // No transaction of the hotel database is left open on the server.
    EXPECT_EQ(db.scalar("SELECT COUNT(*) FROM information_schema.INNODB_TRX t JOIN "
                        "information_schema.PROCESSLIST p ON p.ID = t.trx_mysql_thread_id "
                        "WHERE p.DB = DATABASE() AND p.ID <> CONNECTION_ID()"),
              "0");
    EXPECT_TRUE(Workstation::terminate(program));
}

}  // namespace
}  // namespace wadrin::test
