// A server that closes connections idle for two seconds (wait_timeout=2; hosting providers set a
// minute or more): a connection that sat idle past it is opened again quietly, with one line in
// the log and no error, by the posting objects, the window and the service; a connection closed in
// the middle of a transaction still fails its statement and leaves nothing of the transaction.
#include <gtest/gtest.h>

#include <QDateTime>
#include <QProcess>
#include <QStringList>
#include <chrono>
#include <thread>

#include "Hotel.h"
#include "PrivateServer.h"
#include "db/Connection.h"
#include "db/Errors.h"
#include "posting/DailyRateMarker.h"
#include "posting/LastPostingDate.h"
#include "posting/PostingSystem.h"
#include "support/FakeClock.h"
#include "support/PostingInternals.h"
#include "support/RecordingView.h"

namespace wadrin::test {
namespace {

constexpr int kIdleLimitSeconds = 2;

void sleepPastTheIdleLimit() {
    std::this_thread::sleep_for(std::chrono::milliseconds(kIdleLimitSeconds * 1000 + 1500));
}

// One server for the suite: each test posts dates of its own.
class IdleConnectionTest : public ::testing::Test {
  protected:
    static void SetUpTestSuite() {
        server_ = new PrivateServer;
        server_->exec(smallHotelSql(3));
        // Every later session of the server gets the limit.
        server_->exec("SET GLOBAL wait_timeout = " + std::to_string(kIdleLimitSeconds));
    }
    static void TearDownTestSuite() {
        delete server_;
        server_ = nullptr;
    }

    ConnectionSettings settings() const {
        const DatabaseAddress a = server.address();
        ConnectionSettings s;
        s.server = QString::fromStdString(a.host);
        s.port = a.port;
        s.userName = QString::fromStdString(a.user);
        s.password = QString::fromStdString(a.password);
        s.database = QString::fromStdString(a.database);
        return s;
    }

    std::string count(const std::string& table, const std::string& date) {
        return server.scalar("SELECT COUNT(*) FROM " + table + " WHERE XDate = '" + date + "'");
    }

    static PrivateServer* server_;
    PrivateServer& server = *server_;
};

PrivateServer* IdleConnectionTest::server_ = nullptr;

// Three sessions idle past the limit at once: one reads the last posted date as the window does
// every hour, one posts the date, one is inside a transaction.
TEST_F(IdleConnectionTest, OutsideATransactionTheLinkIsOpenedAgainInsideItTheStatementFails) {
    QStringList reopened;
    Connection::setReopenedListener(
        [&](const ConnectionSettings&, const QString& error) { reopened << error; });
    FixedClock clock;
    clock.set(2023, 3, 14, 14, 0, 0);
    RecordingView readerView, posterView;
    PostingSystem reader(clock, readerView);
    PostingSystem poster(clock, posterView);
    PostingSystem inTransaction(clock);
    for (PostingSystem* p : {&reader, &poster, &inTransaction}) {
        test::PostingInternals::connection(*p).configure(settings());
        test::PostingInternals::connection(*p).open();
    }
    const DateTimeValue march13 = datetime::encodeDate(2023, 3, 13);
    const DateTimeValue march14 = datetime::encodeDate(2023, 3, 14);
    const DateTimeValue march15 = datetime::encodeDate(2023, 3, 15);
    EXPECT_EQ(readLastPostingDate(test::PostingInternals::session(reader), march14), march13);
    // The posting's own statements run back to back, not idle: the lookups before it are made.
    EXPECT_TRUE(poster.inspectDatabase().canRollBack());
    Connection& transaction = test::PostingInternals::connection(inTransaction);
    transaction.beginTransaction();
    daily_rate_marker::write(test::PostingInternals::session(inTransaction), march15,
                             datetime::encodeTime(14, 0, 0, 0));

    sleepPastTheIdleLimit();

    EXPECT_EQ(readLastPostingDate(test::PostingInternals::session(reader), march14), march13);
    EXPECT_EQ(poster.postDate(march14), PostingOutcome::Posted);
    EXPECT_EQ(count("InvDetails", "2023-03-14"), "3");
    EXPECT_EQ(reopened.size(), 2) << reopened.join(u'|').toStdString();

    // The transaction's session is gone with what it wrote; its next statement fails and the
    // rollback leaves the date unmarked.
    try {
        daily_rate_marker::exists(test::PostingInternals::session(inTransaction), march15);
        ADD_FAILURE() << "a statement went on after the transaction's session was lost";
    } catch (const DatabaseError& e) {
        EXPECT_TRUE(isConnectionLost(e.code())) << e.code() << ' ' << e.message().toStdString();
    }
    transaction.rollback();
    EXPECT_EQ(count("DailyRate", "2023-03-15"), "0");
    EXPECT_EQ(reopened.size(), 2) << reopened.join(u'|').toStdString();
    std::cerr << "the idle connections were closed with: " << reopened.join(u'|').toStdString()
              << "\n";
    Connection::setReopenedListener({});
}

QDateTime at(int day, int hour, int minute, int second) {
    return QDateTime(QDate(2023, 3, day), QTime(hour, minute, second), Qt::UTC);
}

// The real window and the real service connect at start, sit idle past the limit until the
// window opens, then read the last posted date (the first minute of the hour) and post: nothing
// said as an error, one line each that the connection was opened again.
TEST_F(IdleConnectionTest, TheWindowAndTheServiceIdlePastTheLimitThenReadAndPostWithoutAnError) {
    Workstation desk(server.address());
    Workstation machine;
    machine.writeMachineSettings(server.address());
    machine.writeMachinePassword(server.address().password);
    QProcess* window = desk.startMovable(at(16, 13, 59, 54));
    QProcess* service = machine.startHeadless({QStringLiteral("--service")}, QString(),
                                              machine.movableClock(at(17, 13, 59, 54)));

    const auto posted = [&](const std::string& date) {
        return server.scalar(summariesOnSql(date)) == "1";
    };
    ASSERT_TRUE(waitFor([&] { return posted("2023-03-16") && posted("2023-03-17"); }, 60000))
        << desk.standardError(window).toStdString() << machine.standardError(service).toStdString();
    EXPECT_EQ(count("InvDetails", "2023-03-16"), "3");
    EXPECT_EQ(count("InvDetails", "2023-03-17"), "3");

    EXPECT_TRUE(desk.errorBoxLines(window).isEmpty())
        << desk.errorBoxLines(window).join(u'|').toStdString();
    for (const Workstation* w : {&desk, &machine}) {
        const QString log = w->systemLog();
        EXPECT_FALSE(log.contains(QStringLiteral("\n3 ")) || log.startsWith(QStringLiteral("3 ")))
            << log.toStdString();
        EXPECT_EQ(log.count(QStringLiteral("had closed the idle connection")), 1)
            << log.toStdString();
    }
    EXPECT_TRUE(Workstation::terminate(window));
    EXPECT_TRUE(Workstation::terminate(service));
}

// A command's statements run back to back, so the server's limit never finds its connection
// idle: each answers on such a server.
TEST_F(IdleConnectionTest, TheCommandsRunOnAServerWithAShortIdleLimit) {
    Workstation desk(server.address());
    const QStringList commands[] = {
        {QStringLiteral("--post-missed")},
        {QStringLiteral("--check"), QStringLiteral("2023-03-18")},
        {QStringLiteral("--preview"), QStringLiteral("2023-03-19")},
        {QStringLiteral("--report"), QStringLiteral("2023-03-18")},
        {QStringLiteral("--test-connection")},
    };
    for (const QStringList& c : commands) {
        SCOPED_TRACE(c.join(u' ').toStdString());
        const auto r = desk.run(c, QStringLiteral("2023-03-18 15:00:00"));
        // An answer: the read commands' 1 is a finding (posted after the window, here).
        EXPECT_TRUE(r.exitCode == 0 || r.exitCode == 1) << r.describe();
        EXPECT_FALSE(r.out.contains(QStringLiteral("UNKNOWN"))) << r.describe();
    }
    EXPECT_EQ(count("InvDetails", "2023-03-18"), "3");
}

}  // namespace
}  // namespace wadrin::test
