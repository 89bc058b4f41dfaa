// What a posting reports is what happened in the database: a rollback is taken for another
// workstation's posting only when that posting's marker is there, an error after the commit
// leaves the date posted, and a session that the poster lost is ended when it reconnects.
#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <thread>

#include "db/Errors.h"
#include "db/Session.h"
#include "posting/DatePosting.h"
#include "posting/PostingRecord.h"
#include "posting/PostingSystem.h"
#include "support/FakeClock.h"
#include "support/HotelRows.h"
#include "support/NetworkProxy.h"
#include "support/PostingInternals.h"
#include "support/RecordingView.h"
#include "support/TestDatabase.h"

namespace wadrin {
namespace {

using test::FixedClock;
using test::RecordingView;
using test::ScratchDatabase;

struct Lines final : PostingRecord {
    QStringList lines;
    void write(Level, const QString& line) override { lines << line; }
    QString all() const { return lines.join(u'\n'); }
};

class PostingOutcomeTest : public ::testing::Test {
  protected:
    PostingOutcomeTest() {
        std::vector<test::PriceRow> prices;
        std::vector<test::ResidentRow> residents;
        for (int room = 101; room <= 103; ++room) {
            prices.push_back({.room = room});
            residents.push_back({.room = room,
                                 .enterDate = "2023-01-01",
                                 .enterTime = "12:00:00",
                                 .invoice = 9000 + room});
        }
        db.exec(test::priceRowsSql(prices) + ";" + test::residentRowsSql(residents));
        db.configure(session.connection);
        posting.setRecord(&record);
        clock.set(2023, 3, 14, 14, 0, 0);
    }

    void tick(int second) {
        clock.set(2023, 3, 14, 14, 0, second);
        posting.tick();
    }
    void expectPostedWholeOnce() {
        EXPECT_EQ(db.count("DailyRate"), 1);
        EXPECT_EQ(db.count("NewDaily"), 3);
        EXPECT_EQ(db.count("InvDetails"), 3);
    }

    ScratchDatabase db{test::currentTestName()};
    FixedClock clock;
    RecordingView view;
    PostingSystem posting{clock, view};
    Session& session = test::PostingInternals::session(posting);
    Lines record;
};

TEST_F(PostingOutcomeTest, UnderTheGuardADeadlockWithNoOtherPostingIsAFailedAttemptRetried) {
    // The guard's unique key, and an ordinary deadlock of the posting raised once, as one with
    // a front-desk transaction would be.
    db.exec(
        "ALTER TABLE DailyRate ADD UNIQUE KEY guard (XDate);"
        "CREATE TABLE deadlocks (n INT) ENGINE=MyISAM; INSERT INTO deadlocks VALUES (0);"
        "CREATE TRIGGER deadlock_once BEFORE INSERT ON NewDaily FOR EACH ROW BEGIN "
        "UPDATE deadlocks SET n = n + 1; IF (SELECT n FROM deadlocks) = 2 THEN "
        "SIGNAL SQLSTATE '40001' SET MYSQL_ERRNO = 1213, MESSAGE_TEXT = 'Deadlock found'; "
        "END IF; END");

    testing::internal::CaptureStderr();
    EXPECT_THROW(tick(0), DatabaseError);
    const std::string standardError = testing::internal::GetCapturedStderr();
    EXPECT_EQ(standardError.find("another workstation"), std::string::npos) << standardError;
    EXPECT_EQ(db.count("DailyRate"), 0);
    EXPECT_FALSE(record.all().contains(QStringLiteral("another workstation")))
        << record.all().toStdString();

    tick(1);
    expectPostedWholeOnce();
}

// A window whose update after the run fails, as one whose connection drops right after the
// commit would.
TEST_F(PostingOutcomeTest, AnErrorAfterTheCommitLeavesTheDateReportedAsPosted) {
    struct FailingRefresh final : PostingView {
        RecordingView& inner;
        explicit FailingRefresh(RecordingView& v) : inner(v) {}
        void setTimerEnabled(bool e) override { inner.setTimerEnabled(e); }
        void setPostingColour(bool p) override { inner.setPostingColour(p); }
        void setBusyCursor(bool b) override { inner.setBusyCursor(b); }
        void enableCloseButton() override { throw Error(QStringLiteral("window gone")); }
        void showClock(const QString& t) override { inner.showClock(t); }
        void showLastPostingDate(DateTimeValue d, const QString& t) override {
            inner.showLastPostingDate(d, t);
        }
        void processPendingEvents() override {}
    } failing(view);
    PostingSystem other{clock, failing};
    test::useDatabase(other, db);
    other.setRecord(&record);

    other.tick();
    expectPostedWholeOnce();
    ASSERT_EQ(record.lines.size(), 2) << record.all().toStdString();
    EXPECT_EQ(record.lines[0], QStringLiteral("posting of 2023-03-14 committed; an error after "
                                              "the commit changes nothing of it: window gone"));
    EXPECT_TRUE(record.lines[1].startsWith(QStringLiteral("posted 2023-03-14: 3 rooms charged")))
        << record.lines[1].toStdString();
    EXPECT_FALSE(record.all().contains(QStringLiteral("rolled back")));
}

// The server-side idle limit holds for the posting only, and a session lost in the middle of a
// posting is ended by the next connection, so its lock and marker do not keep the date.
TEST_F(PostingOutcomeTest, ASessionLostMidwayIsEndedByTheNextConnectionWhichPostsTheDate) {
    const test::TestServer& server = test::TestServer::get();
    test::NetworkProxy proxy(server.host.empty() ? "127.0.0.1" : server.host, server.port);
    session.connection.settings().server = QStringLiteral("127.0.0.1");
    session.connection.settings().port = proxy.port();
    const unsigned usualLimit = session.connection.idleLimit();
    ASSERT_GT(usualLimit, 60u);

    unsigned limitInPosting = 0;
    std::string lostSession;
    view.duringPause = [&] {
        if (!lostSession.empty()) return;
        limitInPosting = session.connection.idleLimit();
        lostSession = db.scalar(
            "SELECT ID FROM information_schema.PROCESSLIST WHERE DB = DATABASE() AND ID <> "
            "CONNECTION_ID()");
        proxy.cutClientSides();
    };
    EXPECT_THROW(tick(0), DatabaseError);
    EXPECT_EQ(limitInPosting, 60u);
    ASSERT_FALSE(lostSession.empty());
    // The server still holds the lost session, inside its transaction.
    EXPECT_EQ(
        db.scalar("SELECT COUNT(*) FROM information_schema.PROCESSLIST WHERE ID = " + lostSession),
        "1");

    // The next tick ends it; the server removes a killed session a moment later.
    tick(1);
    bool ended = false;
    for (int i = 0; i < 100 && !ended; ++i) {
        ended = db.scalar("SELECT COUNT(*) FROM information_schema.PROCESSLIST WHERE ID = " +
                          lostSession) == "0";
        if (!ended) std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    EXPECT_TRUE(ended);
    if (db.count("DailyRate") == 0) tick(2);  // its lock was still held at the first tick
    expectPostedWholeOnce();
    EXPECT_EQ(session.connection.idleLimit(), usualLimit);
}

// On tables that cannot roll back the posting runs without a transaction, but under the lock and
// its idle limit all the same: a session lost while it holds the lock is ended by the next
// connection too, so the lock does not stay with it.
TEST_F(PostingOutcomeTest, ASessionLostHoldingTheLockOutsideATransactionIsEndedToo) {
    db.exec("ALTER TABLE NewDaily ENGINE=MyISAM");
    const test::TestServer& server = test::TestServer::get();
    test::NetworkProxy proxy(server.host.empty() ? "127.0.0.1" : server.host, server.port);
    session.connection.settings().server = QStringLiteral("127.0.0.1");
    session.connection.settings().port = proxy.port();

    unsigned limitInPosting = 0;
    std::string lostSession;
    view.duringPause = [&] {
        if (!lostSession.empty()) return;
        limitInPosting = session.connection.idleLimit();
        lostSession = db.scalar(
            "SELECT ID FROM information_schema.PROCESSLIST WHERE DB = DATABASE() AND ID <> "
            "CONNECTION_ID()");
        proxy.cutClientSides();
    };
    EXPECT_THROW(tick(0), DatabaseError);
    EXPECT_EQ(limitInPosting, 60u);
    ASSERT_FALSE(lostSession.empty());
    EXPECT_EQ(db.scalar("SELECT IS_USED_LOCK(" + test::postingLockNameSql() + ")"), lostSession);

    // This tick gives the warning about tables that cannot roll back, which the lost one did not
    // reach.
    EXPECT_THROW(tick(1), Error);
    bool ended = false;
    for (int i = 0; i < 100 && !ended; ++i) {
        ended = db.scalar("SELECT COUNT(*) FROM information_schema.PROCESSLIST WHERE ID = " +
                          lostSession) == "0";
        if (!ended) std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    EXPECT_TRUE(ended);
}

// A front-desk transaction holds the date's marker row without committing: the posting's write of
// the marker waits for it until the server gives up. The record says which step waited; the
// error itself, as the error box and the commands show it, keeps the server's words alone.
TEST_F(PostingOutcomeTest, ALockWaitInTheRecordNamesTheStepThatWaited) {
    db.exec("ALTER TABLE DailyRate ADD UNIQUE KEY guard (XDate)");
    test::HeldConnection frontDesk(db);
    frontDesk.exec("START TRANSACTION");
    frontDesk.exec("INSERT INTO DailyRate (XDate, XTime) VALUES ('2023-03-14', '13:59:00')");
    session.connection.setWaitLimit(std::chrono::seconds(4));  // the server waits 3 s

    QString shown;
    try {
        tick(0);
    } catch (const DatabaseError& e) {
        EXPECT_EQ(e.code(), 1205u);  // ER_LOCK_WAIT_TIMEOUT
        shown = e.message();
    }
    EXPECT_EQ(shown, QStringLiteral("Lock wait timeout exceeded; try restarting transaction"));
    ASSERT_EQ(record.lines.size(), 1) << record.all().toStdString();
    EXPECT_EQ(record.lines[0],
              QStringLiteral("posting of 2023-03-14 rolled back, nothing of it was written: Lock "
                             "wait timeout exceeded; try restarting transaction (while writing "
                             "the date's posting marker)"));
    frontDesk.exec("ROLLBACK");
}

}  // namespace
}  // namespace wadrin
