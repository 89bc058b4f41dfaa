// The real program under a faked clock against the throwaway server: a whole day posted.
#include <gtest/gtest.h>
#include <signal.h>

#include <QProcess>
#include <QRegularExpression>

#include "support/HostName.h"
#include "support/ProgramRunner.h"
#include "support/TestDatabase.h"
#include "support/ThreeRoomHotel.h"
#include "support/TraceBytes.h"

using namespace wadrin;
using test::Row;
using test::waitFor;
using test::Workstation;

namespace {

const std::string& kSummaryHex = test::kSummaryActionHex;

long long summaries(test::ScratchDatabase& db) {
    return std::stoll(
        db.scalar("SELECT COUNT(*) FROM Traceop WHERE HEX(Operation) = '" + kSummaryHex + "'"));
}

void seedHotel(test::ScratchDatabase& db) {
    db.exec(test::kThreeRoomHotel +
            ";INSERT INTO DailyRate (XDate, XTime) VALUES ('2023-03-13', '14:00:00.5')");
}

}  // namespace

TEST(EndToEnd, OneDayIsPostedOnceAndASecondStartLeavesItAlone) {
    test::ScratchDatabase db(test::currentTestName());
    seedHotel(db);
    Workstation station(db);

    QProcess* first = station.start(QStringLiteral("2023-03-14 13:59:57"));
    ASSERT_TRUE(waitFor([&] { return summaries(db) == 1; }, 30000)) << "no posting happened";

    // The trace, in order: start-up, posting start, one row per processed room, the summary.
    // The computer name each carries is checked last.
    const auto computerNames = db.rows("SELECT PC FROM Traceop ORDER BY ID");
    EXPECT_EQ(db.rows("SELECT Operator, XDate, HEX(Operation), HEX(Details), RoomNo, PF FROM "
                      "Traceop WHERE ID = 1"),
              (std::vector<Row>{{"Auto", "2023-03-14", test::kStartUpActionHex,
                                 test::kStartUpDetailHex, "000", "0"}}));
    EXPECT_EQ(db.rows(test::kPostingTraceSql), test::kPostingTraceOf14March);
    EXPECT_EQ(db.scalar("SELECT COUNT(*) FROM Traceop WHERE XTime < '14:00:00' AND ID > 1"), "0");

    // Room 105: two persons at 80; room 201: its cash price, flagged; room 202 entered this
    // morning and is not charged. Both lines are written inside the window.
    EXPECT_EQ(db.rows(test::kInvoiceLinesSql), test::kInvoiceLinesOf14March);
    EXPECT_EQ(db.rows(test::kLedgerLinesSql), test::kLedgerLinesOf14March);
    EXPECT_EQ(db.rows("SELECT XTime BETWEEN '14:00:00' AND '14:05:00' FROM InvDetails UNION ALL "
                      "SELECT Xtime BETWEEN '14:00:00' AND '14:05:00' FROM NewDaily"),
              (std::vector<Row>{{"1"}, {"1"}, {"1"}, {"1"}}));
    EXPECT_EQ(db.rows("SELECT XDate FROM DailyRate ORDER BY XDate"),
              (std::vector<Row>{{"2023-03-13"}, {"2023-03-14"}}));

    // A second start while the first runs ends at once, without touching the database.
    const long long traceRows = db.count("Traceop");
    QProcess* second = station.start(QStringLiteral("2023-03-14 14:00:30"));
    ASSERT_TRUE(second->waitForFinished(10000));
    EXPECT_EQ(second->exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(second->exitCode(), 0);
    EXPECT_EQ(db.count("Traceop"), traceRows);
    EXPECT_EQ(first->state(), QProcess::Running);

    // A restart inside the window posts nothing more: only its start-up row is added, however
    // many ticks it runs there.
    const qint64 firstId = first->processId();
    ::kill(static_cast<pid_t>(firstId), SIGTERM);
    ASSERT_TRUE(first->waitForFinished(10000));
    EXPECT_EQ(first->exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(first->exitCode(), 0);
    station.start(QStringLiteral("2023-03-14 14:01:00"));
    ASSERT_TRUE(waitFor([&] { return db.count("Traceop") == traceRows + 1; }, 15000));
    ASSERT_TRUE(test::waitForWholeTicks(db, 1, 30000)) << "the restarted program does not tick";
    EXPECT_EQ(db.count("Traceop"), traceRows + 1);
    EXPECT_EQ(db.count("InvDetails"), 2);
    EXPECT_EQ(db.count("NewDaily"), 2);
    EXPECT_EQ(db.count("DailyRate"), 2);

    // The system log of the first program: its start, the posting with what it charged (room
    // 105: 80, room 201: 55.5), and its end asked for by SIGTERM. Never the password.
    const QString prefix = QStringLiteral("6 WadrinRate[%1]: ").arg(firstId);
    const QString log = station.systemLog();
    const auto line = [&](const QString& text) {
        return QRegularExpression::escape(prefix + text);
    };
    const QRegularExpression told(
        line(u"poster started, version 8.22.08\n"_qs) + u".*"_qs +
            line(u"posted 2023-03-14: 2 rooms charged, invoice total 135.500, "
                 u"ledger total 135.500, in "_qs) +
            u"\\d+\\.\\d s\\n.*"_qs + line(u"SIGTERM received, ending\n"_qs) +
            line(u"poster ended\n"_qs),
        QRegularExpression::DotMatchesEverythingOption);
    EXPECT_TRUE(told.match(log).hasMatch()) << log.toStdString();
    EXPECT_FALSE(log.contains(QString::fromStdString(test::addressOf(db).password)));

    // The computer name: none before the first posting run, then this workstation's.
    const std::string pc = test::hostNameOfThisProcess();
    EXPECT_EQ(computerNames, (std::vector<Row>{{""}, {""}, {pc}, {pc}, {pc}, {pc}}));
}

// An end asked for while a posting is under way takes effect at the posting's next pause: the
// posting finishes whole, then the program ends in order.
TEST(EndToEnd, AnEndSignalDuringAPostingLetsItFinishAndEndsInOrder) {
    test::ScratchDatabase db(test::currentTestName());
    seedHotel(db);
    Workstation station(db);
    // The guests' table is held locked: the posting stops at its read of the residents, lock
    // taken and transaction open.
    test::HeldConnection residents(db);
    residents.exec("LOCK TABLES TenantD WRITE");
    QProcess* program = station.start(QStringLiteral("2023-03-14 13:59:58"));
    ASSERT_TRUE(waitFor(
        [&] {
            return db.scalar(
                       "SELECT COUNT(*) FROM information_schema.PROCESSLIST WHERE DB = "
                       "DATABASE() AND STATE = 'Waiting for table metadata lock' AND INFO "
                       "LIKE '%FROM TenantD%'") == "1";
        },
        30000))
        << "no posting reached the resident list";
    const qint64 id = program->processId();
    ::kill(static_cast<pid_t>(id), SIGTERM);
    residents.exec("UNLOCK TABLES");

    ASSERT_TRUE(program->waitForFinished(30000));
    EXPECT_EQ(program->exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(program->exitCode(), 0);
    EXPECT_EQ(summaries(db), 1);
    EXPECT_EQ(db.rows("SELECT XDate FROM DailyRate ORDER BY XDate"),
              (std::vector<Row>{{"2023-03-13"}, {"2023-03-14"}}));
    EXPECT_EQ(db.count("NewDaily"), 2);
    EXPECT_EQ(db.count("InvDetails"), 2);
    // The end was asked for in the posting, which went on to its end; the signal is taken at the
    // posting's next pause, or after its end when no pause is left.
    const QString prefix = QStringLiteral("6 WadrinRate[%1]: ").arg(id);
    const QString log = station.systemLog();
    EXPECT_TRUE(log.contains(prefix + u"posted 2023-03-14: 2 rooms charged"_qs))
        << log.toStdString();
    EXPECT_TRUE(log.contains(prefix + u"SIGTERM received, ending\n"_qs)) << log.toStdString();
    EXPECT_TRUE(log.endsWith(prefix + u"poster ended\n"_qs)) << log.toStdString();
}
