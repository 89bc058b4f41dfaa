// The poster without a window (--service) as systemd runs it: the real executable under a faked
// clock, with no display and a window-system platform that would fail without one, reading the
// machine's settings file; and the machine's settings as every program reads them.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QThread>
#include <optional>

#include "faults/Hotel.h"
#include "support/NetworkProxy.h"
#include "support/NotifySocket.h"
#include "support/PostingCounts.h"
#include "support/ProgramRunner.h"
#include "support/TestDatabase.h"
#include "support/ThreeRoomHotel.h"
#include "support/TraceBytes.h"

using namespace wadrin;
using test::NotifySocket;
using test::summaries;
using test::waitFor;
using test::Workstation;

namespace {

void seedHotel(test::ScratchDatabase& db) {
    db.exec(test::kThreeRoomHotel +
            ";INSERT INTO DailyRate (XDate, XTime) VALUES ('2023-03-13', '14:00:00.5')");
}

// What a posting of 14 March 2023 in the three-room hotel leaves: its marker, two charged rooms,
// the posting-start row and the summary row; or nothing of it.
struct PostingOf14March {
    long long markers, invoiceLines, ledgerLines, startRows, summaryRows;
};
PostingOf14March postingOf14March(test::ScratchDatabase& db) {
    return {std::stoll(db.scalar("SELECT COUNT(*) FROM DailyRate WHERE XDate = '2023-03-14'")),
            db.count("InvDetails"), db.count("NewDaily"),
            std::stoll(db.scalar("SELECT COUNT(*) FROM Traceop WHERE HEX(Operation) = '" +
                                 test::kPostingStartActionHex + "'")),
            summaries(db)};
}

// systemd's environment of a service with a watchdog of the interval.
QProcessEnvironment notifyEnvironment(const NotifySocket& socket,
                                      std::chrono::seconds watchdog = std::chrono::seconds(2)) {
    QProcessEnvironment env;
    env.insert(QStringLiteral("NOTIFY_SOCKET"), socket.path());
    env.insert(QStringLiteral("WATCHDOG_USEC"), QString::number(watchdog.count() * 1000000));
    return env;
}

// A watchdog so long that its wait limit (a third of it) never ends a posting that a test holds:
// only the service's own handling of a signal can.
constexpr std::chrono::seconds kLongWatchdog{180};

const QStringList kService = {QStringLiteral("--service")};

}  // namespace

TEST(Service, PostsTheDayOnceBesideADesktopPosterAndTellsSystemd) {
    test::ScratchDatabase db(test::currentTestName());
    seedHotel(db);
    // The back office: the machine's settings file only. The desk: the user's own.
    Workstation backOffice;
    backOffice.writeMachineSettings(test::addressOf(db));
    Workstation desk(db);
    NotifySocket notify;

    QProcess* service = backOffice.startHeadless(kService, QStringLiteral("2023-03-14 13:59:57"),
                                                 notifyEnvironment(notify));
    desk.start(QStringLiteral("2023-03-14 13:59:57"));
    ASSERT_TRUE(waitFor([&] { return summaries(db) == 1; }, 30000)) << "no posting happened";
    // The desk goes on ticking inside the window and finds the date posted; the service, which
    // sleeps once it knows the date posted, says so in its status.
    ASSERT_TRUE(test::waitForWholeTicks(db, 1, 30000));
    ASSERT_TRUE(waitFor(
        [&] {
            return !notify.lines()
                        .filter(QRegularExpression(QStringLiteral("^STATUS=Last posting "
                                                                  "14/03/2023;")))
                        .isEmpty();
        },
        30000))
        << notify.lines().join(u'|').toStdString();
    const PostingOf14March p = postingOf14March(db);
    EXPECT_EQ(p.markers, 1);
    EXPECT_EQ(p.invoiceLines, 2);
    EXPECT_EQ(p.ledgerLines, 2);
    EXPECT_EQ(p.startRows, 1);
    EXPECT_EQ(p.summaryRows, 1);
    // Two start-up rows: one of each poster.
    EXPECT_EQ(db.scalar("SELECT COUNT(*) FROM Traceop WHERE HEX(Operation) = '" +
                        test::kStartUpActionHex + "'"),
              "2");

    EXPECT_TRUE(waitFor([&] { return notify.received(QStringLiteral("READY=1")); }, 10000));
    EXPECT_TRUE(waitFor([&] { return notify.received(QStringLiteral("WATCHDOG=1")); }, 10000));
    EXPECT_TRUE(notify.lines()
                    .filter(QRegularExpression(QStringLiteral("^STATUS=Last posting "
                                                              "14/03/2023;")))
                    .size() > 0)
        << notify.lines().join(u'|').toStdString();

    // WadrinRate --service became the service's own executable, in the same process, and that
    // has none of the window's libraries loaded.
    const QString proc = QStringLiteral("/proc/%1/").arg(service->processId());
    EXPECT_EQ(
        QFileInfo(proc + QStringLiteral("exe")).canonicalFilePath().toStdString(),
        QFileInfo(QStringLiteral(WADRIN_SERVICE_EXECUTABLE)).canonicalFilePath().toStdString());
    QFile maps(proc + QStringLiteral("maps"));
    ASSERT_TRUE(maps.open(QIODevice::ReadOnly));
    const QByteArray loaded = maps.readAll();
    EXPECT_TRUE(loaded.contains("libQt6Core"));
    for (const char* library : {"libQt6Widgets", "libQt6Gui", "libX11", "libfontconfig"})
        EXPECT_FALSE(loaded.contains(library)) << library;

    ::kill(static_cast<pid_t>(service->processId()), SIGTERM);
    ASSERT_TRUE(service->waitForFinished(20000));
    EXPECT_EQ(service->exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(service->exitCode(), 0);
    EXPECT_TRUE(notify.received(QStringLiteral("STOPPING=1")));
}

// The posting of the three-room hotel at 14:00 made to wait for one of its reads until the test
// lets it go, so that a signal comes while it runs: the count of the price rows comes before the
// posting's pause (where the service takes its events), the resident rows after it.
class HeldPosting {
  public:
    HeldPosting(test::ScratchDatabase& db, std::string table)
        : db_(db), held_(db), table_(std::move(table)) {
        held_.exec("LOCK TABLES " + table_ + " WRITE");
    }
    ~HeldPosting() { release(); }
    // Whether the posting's read of the table waits for it.
    bool waitsNow() {
        const std::string waiting =
            "SELECT COUNT(*) FROM information_schema.PROCESSLIST WHERE DB = '" + db_.name() +
            "' AND STATE = 'Waiting for table metadata lock' AND INFO LIKE '%FROM " + table_ + "%'";
        return waitFor([&] { return held_.rows(waiting).at(0).at(0) != "0"; }, 30000);
    }
    void release() {
        if (released_) return;
        released_ = true;
        held_.exec("UNLOCK TABLES");
    }

  private:
    test::ScratchDatabase& db_;
    test::HeldConnection held_;
    std::string table_;
    bool released_ = false;
};

const std::string kBeforeThePause = "Price";
const std::string kPastThePause = "TenantD";

bool whole(const PostingOf14March& p) {
    return p.markers == 1 && p.invoiceLines == 2 && p.ledgerLines == 2 && p.startRows == 1 &&
           p.summaryRows == 1;
}
bool absent(const PostingOf14March& p) {
    return p.markers == 0 && p.invoiceLines == 0 && p.ledgerLines == 0 && p.startRows == 0 &&
           p.summaryRows == 0;
}
std::string describe(const PostingOf14March& p) {
    return std::to_string(p.markers) + " markers, " + std::to_string(p.invoiceLines) +
           " invoice lines, " + std::to_string(p.ledgerLines) + " ledger lines, " +
           std::to_string(p.summaryRows) + " summaries";
}

// SIGTERM and SIGINT end the service in order: idle; in the middle of a posting that has not
// passed its pause, which the service then rolls back itself and says so; or past it, when the
// posting runs to its commit first. The watchdog is long, so that nothing but the service's
// handling of the signal ends the held posting.
enum class Moment { Idle, BeforeThePause, PastThePause };

struct EndCase {
    int signal;
    Moment moment;
};

class ServiceEnds : public testing::TestWithParam<EndCase> {};

TEST_P(ServiceEnds, InOrder) {
    const EndCase c = GetParam();
    test::ScratchDatabase db(test::currentTestName());
    seedHotel(db);
    Workstation backOffice;
    backOffice.writeMachineSettings(test::addressOf(db));
    NotifySocket notify;

    std::optional<HeldPosting> held;
    if (c.moment != Moment::Idle)
        held.emplace(db, c.moment == Moment::BeforeThePause ? kBeforeThePause : kPastThePause);
    QProcess* service = backOffice.startHeadless(
        kService,
        held ? QStringLiteral("2023-03-14 13:59:58") : QStringLiteral("2023-03-14 10:00:00"),
        notifyEnvironment(notify, kLongWatchdog));
    if (held) {
        ASSERT_TRUE(held->waitsNow()) << "the posting did not start";
    } else {
        ASSERT_TRUE(waitFor([&] { return notify.received(QStringLiteral("READY=1")); }, 30000));
    }
    const qint64 pid = service->processId();
    ::kill(static_cast<pid_t>(pid), c.signal);
    if (held) {
        QThread::msleep(300);
        held->release();
    }

    ASSERT_TRUE(service->waitForFinished(20000));
    EXPECT_EQ(service->exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(service->exitCode(), 0);
    EXPECT_TRUE(notify.received(QStringLiteral("STOPPING=1")));
    const PostingOf14March p = postingOf14March(db);
    if (c.moment == Moment::PastThePause)
        EXPECT_TRUE(whole(p)) << describe(p);
    else
        EXPECT_TRUE(absent(p)) << describe(p);
    // Ended in order: the signal taken, the posting under way ended by the service itself in its
    // own words, and the service's last line written.
    const QString log = backOffice.systemLog();
    const QString prefix = QStringLiteral("WadrinRate[%1]: ").arg(pid);
    const QString signalName =
        c.signal == SIGTERM ? QStringLiteral("SIGTERM") : QStringLiteral("SIGINT");
    EXPECT_TRUE(log.contains(prefix + signalName + QStringLiteral(" received, ending\n")))
        << log.toStdString();
    const QString posting = prefix + QStringLiteral("posting of 2023-03-14 ");
    switch (c.moment) {
        case Moment::Idle:
            EXPECT_FALSE(log.contains(QStringLiteral("2023-03-14"))) << log.toStdString();
            break;
        case Moment::BeforeThePause:
            EXPECT_TRUE(
                log.contains(posting + QStringLiteral("rolled back, nothing of it was written: The "
                                                      "service is ending: the posting under way is "
                                                      "rolled back\n")))
                << log.toStdString();
            break;
        case Moment::PastThePause:
            EXPECT_TRUE(log.contains(prefix + QStringLiteral("posted 2023-03-14: 2 rooms charged")))
                << log.toStdString();
            break;
    }
    // One attempt, ended once: no other rollback, no retry.
    EXPECT_EQ(log.count(QStringLiteral(" rolled back, ")),
              c.moment == Moment::BeforeThePause ? 1 : 0)
        << log.toStdString();
    EXPECT_TRUE(log.endsWith(prefix + QStringLiteral("service ended\n"))) << log.toStdString();
}

std::string endCaseName(const testing::TestParamInfo<EndCase>& info) {
    static const char* const moments[] = {"Idle", "BeforeThePostingsPause", "PastThePostingsPause"};
    return std::string(info.param.signal == SIGTERM ? "Sigterm" : "Sigint") +
           moments[static_cast<int>(info.param.moment)];
}

INSTANTIATE_TEST_SUITE_P(Signals, ServiceEnds,
                         testing::Values(EndCase{SIGTERM, Moment::Idle},
                                         EndCase{SIGINT, Moment::Idle},
                                         EndCase{SIGTERM, Moment::BeforeThePause},
                                         EndCase{SIGINT, Moment::BeforeThePause},
                                         EndCase{SIGTERM, Moment::PastThePause}),
                         endCaseName);

// A server that stops answering in the middle of a posting (here a lock that the posting's read
// waits for): the service gives the wait up after a third of the watchdog interval, rolls the
// posting back and says why, well before systemd would take it for hung; the next tick posts
// the date once the server answers again.
TEST(Service, RollsBackAPostingWhoseServerStopsAnsweringWithinTheWatchdogsInterval) {
    test::ScratchDatabase db(test::currentTestName());
    seedHotel(db);
    Workstation backOffice;
    backOffice.writeMachineSettings(test::addressOf(db));
    NotifySocket notify;
    constexpr std::chrono::seconds kWatchdog{12};
    std::optional<HeldPosting> held(std::in_place, db, kPastThePause);
    QProcess* service = backOffice.startHeadless(kService, QStringLiteral("2023-03-14 13:59:58"),
                                                 notifyEnvironment(notify, kWatchdog));
    ASSERT_TRUE(held->waitsNow()) << "the posting did not start";
    QElapsedTimer silent;
    silent.start();
    const QString rolledBack =
        QStringLiteral(
            "WadrinRate[%1]: posting of 2023-03-14 rolled back, nothing of it was "
            "written: ")
            .arg(service->processId());
    ASSERT_TRUE(waitFor([&] { return backOffice.systemLog().contains(rolledBack); }, 30000))
        << backOffice.systemLog().toStdString();
    // Its wait limit is a third of the interval; half of it leaves room for a loaded machine.
    EXPECT_LT(silent.elapsed(), std::chrono::milliseconds(kWatchdog).count() / 2);
    EXPECT_TRUE(absent(postingOf14March(db))) << describe(postingOf14March(db));
    EXPECT_EQ(service->state(), QProcess::Running);

    held.reset();
    ASSERT_TRUE(waitFor([&] { return summaries(db) == 1; }, 30000))
        << backOffice.systemLog().toStdString();
    EXPECT_TRUE(whole(postingOf14March(db))) << describe(postingOf14March(db));
    EXPECT_TRUE(Workstation::terminate(service));
    EXPECT_EQ(service->exitCode(), 0);
}

// SIGHUP reads the settings files again and goes on: it is announced to systemd as a reload
// (RELOADING=1, then READY=1), it never ends the service, and it never cuts a posting.
bool reloadedSince(NotifySocket& notify, qsizetype from) {
    const QStringList lines = notify.lines().mid(from);
    const qsizetype reloading = lines.indexOf(QStringLiteral("RELOADING=1"));
    return reloading >= 0 && lines.indexOf(QStringLiteral("READY=1"), reloading) > reloading;
}

bool stillRuns(QProcess* service) {
    return !service->waitForFinished(1500) && service->state() == QProcess::Running;
}

// WadrinRate copied into a folder where the service's own executable is missing, or is there but
// cannot be started: it runs the service itself, under its own name, says why where the
// executable could not start, and ends in order.
TEST(Service, RunsInTheProgramWhereItsOwnExecutableIsMissingOrCannotStart) {
    struct Case {
        const char* what;
        bool besideIt;  // a copy of the service's executable beside it, without the right to run
    };
    for (const Case& c : {Case{"missing", false}, Case{"not executable", true}}) {
        SCOPED_TRACE(c.what);
        test::ScratchDatabase db(test::currentTestName());
        seedHotel(db);
        QTemporaryDir folder;
        const QString program = folder.filePath(QStringLiteral("WadrinRate"));
        ASSERT_TRUE(QFile::copy(QStringLiteral(WADRIN_EXECUTABLE), program));
        const QString beside = folder.filePath(QStringLiteral("wadrin-rated"));
        if (c.besideIt) {
            ASSERT_TRUE(QFile::copy(QStringLiteral(WADRIN_SERVICE_EXECUTABLE), beside));
            ASSERT_TRUE(QFile::setPermissions(beside, QFile::ReadOwner | QFile::WriteOwner));
        }
        Workstation backOffice;
        backOffice.writeMachineSettings(test::addressOf(db));
        backOffice.setProgram(program);
        QProcess* service =
            backOffice.startHeadless(kService, QStringLiteral("2023-03-14 10:00:00"));
        const qint64 pid = service->processId();
        // Started: its start-up row is written.
        ASSERT_TRUE(waitFor(
            [&] {
                return db.scalar("SELECT COUNT(*) FROM Traceop WHERE HEX(Operation) = '" +
                                 test::kStartUpActionHex + "'") == "1";
            },
            30000))
            << backOffice.standardError(service).toStdString();
        EXPECT_EQ(QFileInfo(QStringLiteral("/proc/%1/exe").arg(service->processId()))
                      .canonicalFilePath()
                      .toStdString(),
                  QFileInfo(program).canonicalFilePath().toStdString());
        ASSERT_TRUE(Workstation::terminate(service));
        EXPECT_EQ(service->exitStatus(), QProcess::NormalExit);
        EXPECT_EQ(service->exitCode(), 0);
        const QString log = backOffice.systemLog();
        const QString cannotStart =
            QStringLiteral(
                "4 WadrinRate[%1]: cannot start %2 (Permission denied); the service "
                "runs in this program\n")
                .arg(pid)
                .arg(beside);
        EXPECT_EQ(log.count(QStringLiteral("cannot start")), c.besideIt ? 1 : 0)
            << log.toStdString();
        if (c.besideIt) {
            EXPECT_TRUE(log.contains(cannotStart)) << log.toStdString();
        }
        EXPECT_TRUE(log.endsWith(QStringLiteral("service ended\n"))) << log.toStdString();
    }
}

// The service's own executable runs the service and nothing else: the window and the commands
// are refused as a usage error.
TEST(Service, ItsOwnExecutableRefusesEveryOtherCommand) {
    const QStringList commands[] = {{},
                                    {QStringLiteral("--check")},
                                    {QStringLiteral("--post-missed")},
                                    {QStringLiteral("--test-connection")},
                                    {QStringLiteral("--service"), QStringLiteral("--check")},
                                    {QStringLiteral("--servic")}};
    for (const QStringList& arguments : commands) {
        SCOPED_TRACE(arguments.join(u' ').toStdString());
        QProcess process;
        process.start(QStringLiteral(WADRIN_SERVICE_EXECUTABLE), arguments);
        ASSERT_TRUE(process.waitForFinished(20000));
        const QString err = QString::fromLocal8Bit(process.readAllStandardError());
        EXPECT_EQ(process.exitCode(), 2) << err.toStdString();
        EXPECT_TRUE(err.contains(QStringLiteral("Usage: ")) &&
                    err.contains(QStringLiteral(" [--config DIR] --service\n")))
            << err.toStdString();
        EXPECT_TRUE(process.readAllStandardOutput().isEmpty());
    }
}

// The signal comes while the posting waits before its pause, where the service takes its events:
// the posting commits on its first attempt, and only then are the settings read again, here
// naming another hotel, which nothing was posted in.
TEST(ServiceReload, SighupDuringAPostingLetsItCommitAndReadsTheSettingsAfter) {
    test::ScratchDatabase db(test::currentTestName());
    seedHotel(db);
    test::ScratchDatabase other(test::currentTestName() + "_other");
    other.exec(test::kThreeRoomHotel);
    Workstation backOffice;
    backOffice.writeMachineSettings(test::addressOf(db));
    NotifySocket notify;
    HeldPosting held(db, kBeforeThePause);
    QProcess* service = backOffice.startHeadless(kService, QStringLiteral("2023-03-14 13:59:58"),
                                                 notifyEnvironment(notify, kLongWatchdog));
    ASSERT_TRUE(held.waitsNow()) << "the posting did not start";
    backOffice.writeMachineSettings(test::addressOf(other));
    const qsizetype before = notify.lines().size();
    ::kill(static_cast<pid_t>(service->processId()), SIGHUP);
    QThread::msleep(300);
    held.release();

    ASSERT_TRUE(waitFor([&] { return reloadedSince(notify, before); }, 20000))
        << notify.lines().join(u'|').toStdString();
    EXPECT_TRUE(whole(postingOf14March(db))) << describe(postingOf14March(db));
    EXPECT_EQ(other.count("DailyRate"), 0);
    const QString log = backOffice.systemLog();
    const qsizetype posted = log.indexOf(QStringLiteral("posted 2023-03-14: 2 rooms charged"));
    const qsizetype reread = log.indexOf(QStringLiteral("SIGHUP received, reading the settings"));
    EXPECT_GE(posted, 0) << log.toStdString();
    EXPECT_GT(reread, posted) << log.toStdString();
    EXPECT_FALSE(log.contains(QStringLiteral("rolled back"))) << log.toStdString();
    EXPECT_TRUE(log.contains(QStringLiteral("settings read again: ")) &&
                log.contains(QString::fromStdString(", database " + other.name() + ",")))
        << log.toStdString();
    EXPECT_EQ(notify.lines().mid(before).filter(QStringLiteral("STATUS=No posting yet; ")).size(),
              1)
        << notify.lines().join(u'|').toStdString();
    EXPECT_TRUE(stillRuns(service)) << backOffice.standardError(service).toStdString();
    EXPECT_TRUE(Workstation::terminate(service));
    EXPECT_EQ(service->exitCode(), 0);
}

TEST(Service, WithoutTheMachinesSettingsFileSaysWhereItLookedAndEnds) {
    // The user's own file does not count for the service.
    test::ScratchDatabase db(test::currentTestName());
    Workstation station(db);
    const Workstation::CommandRun r = station.run(kService);
    ASSERT_TRUE(r.finished);
    EXPECT_EQ(r.exitCode, 6);
    EXPECT_TRUE(r.err.contains(QStringLiteral("wadrinIP File does not exist (looked for ") +
                               station.machineFolder(0) + QStringLiteral("/Wadrin/wadrinIP.txt, ") +
                               station.machineFolder(1) + QStringLiteral("/Wadrin/wadrinIP.txt)")))
        << r.err.toStdString();
}

TEST(MachineSettings, UsedWhenTheUserHasNoneAndTheUsersOwnWins) {
    test::ScratchDatabase db(test::currentTestName());
    const test::DatabaseAddress address = test::addressOf(db);
    Workstation station;
    // The settings and the password in the second folder of XDG_CONFIG_DIRS, the first empty.
    station.writeMachineSettings(address, 1);
    const QString machineFolder = station.machineFolder(1) + QStringLiteral("/Wadrin/");

    Workstation::CommandRun r = station.run({QStringLiteral("--test-connection")});
    ASSERT_TRUE(r.finished);
    EXPECT_EQ(r.exitCode, 0) << r.out.toStdString();
    EXPECT_TRUE(r.out.contains(QStringLiteral("Settings file: ") + machineFolder +
                               QStringLiteral("wadrinIP.txt (the machine's)\n")))
        << r.out.toStdString();
    EXPECT_TRUE(r.out.contains(QStringLiteral("Password file: ") + machineFolder +
                               QStringLiteral("WadrinRate.conf\n")))
        << r.out.toStdString();

    // A user's own file takes precedence, here with a database of its own.
    test::DatabaseAddress own = address;
    own.database = "own_database";
    station.writeSettings(own);
    r = station.run({QStringLiteral("--test-connection")});
    ASSERT_TRUE(r.finished);
    EXPECT_TRUE(r.out.contains(QStringLiteral("wadrinIP.txt (the user's own)\n")))
        << r.out.toStdString();
    EXPECT_TRUE(r.out.contains(QStringLiteral("Database: own_database\n"))) << r.out.toStdString();
}

// The system-wide password file belongs to the group wadrin; a user outside it cannot read it.
// Run as nobody, since root reads every file; a test run as another user owns the files it
// writes and so reads them too, and skips.
TEST(MachineSettings, AnUnreadablePasswordFileIsNamed) {
    if (::geteuid() != 0)
        GTEST_SKIP() << "needs root, to run the program as nobody: a user reads a password file "
                        "of its own";
    test::ScratchDatabase db(test::currentTestName());
    QTemporaryDir dir;
    const QString home = dir.filePath(QStringLiteral("home"));
    const QString machine = dir.filePath(QStringLiteral("machine"));
    ASSERT_TRUE(QDir().mkpath(home) && QDir().mkpath(machine + QStringLiteral("/Wadrin")));
    const auto open = QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner | QFile::ReadGroup |
                      QFile::ExeGroup | QFile::ReadOther | QFile::ExeOther;
    for (const QString& folder : {dir.path(), machine, machine + QStringLiteral("/Wadrin"), home})
        QFile::setPermissions(folder, open | QFile::WriteOther);

    Workstation writer;
    writer.writeMachineSettings(test::addressOf(db));
    const QString settings = machine + QStringLiteral("/Wadrin/wadrinIP.txt");
    const QString password = machine + QStringLiteral("/Wadrin/WadrinRate.conf");
    ASSERT_TRUE(
        QFile::copy(writer.machineFolder(0) + QStringLiteral("/Wadrin/wadrinIP.txt"), settings));
    ASSERT_TRUE(
        QFile::copy(writer.machineFolder(0) + QStringLiteral("/Wadrin/WadrinRate.conf"), password));
    QFile::setPermissions(settings, QFile::ReadOwner | QFile::ReadGroup | QFile::ReadOther);
    QFile::setPermissions(password, QFile::ReadOwner | QFile::WriteOwner);

    QProcess process;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("HOME"), home);
    env.insert(QStringLiteral("XDG_CONFIG_HOME"), home + QStringLiteral("/.config"));
    env.insert(QStringLiteral("XDG_CONFIG_DIRS"), machine);
    env.insert(QStringLiteral("LC_ALL"), QStringLiteral("en_GB.UTF-8"));
    process.setProcessEnvironment(env);
    const QStringList command = {QStringLiteral(WADRIN_EXECUTABLE),
                                 QStringLiteral("--test-connection")};
    process.start(QStringLiteral("setpriv"),
                  QStringList{QStringLiteral("--reuid=65534"), QStringLiteral("--regid=65534"),
                              QStringLiteral("--clear-groups")} +
                      command);
    ASSERT_TRUE(process.waitForFinished(60000));
    const QString out = QString::fromUtf8(process.readAllStandardOutput());
    EXPECT_TRUE(out.contains(QStringLiteral("Password file: ") + password +
                             QStringLiteral(" cannot be read: permission denied: is this user in "
                                            "group wadrin?\n")))
        << out.toStdString() << process.readAllStandardError().toStdString();
    // The connection stops there: nothing falls back on another file or the default TLS settings.
    EXPECT_TRUE(out.contains(QStringLiteral("\nFAIL  database: The settings file ") + password +
                             QStringLiteral(" cannot be read: permission denied")))
        << out.toStdString();
    EXPECT_EQ(process.exitCode(), 1) << out.toStdString();
}

// An error that comes back on every tick is recorded once, not once a tick; each attempt at the
// posting keeps its own record, which names the statement that failed.
TEST(Service, AnErrorOfEveryTickIsRecordedOnce) {
    test::ScratchDatabase db(test::currentTestName());
    seedHotel(db);
    db.exec("DROP TABLE TenantD");
    Workstation backOffice;
    backOffice.writeMachineSettings(test::addressOf(db));
    QProcess* service = backOffice.startHeadless(kService, QStringLiteral("2023-03-14 13:59:58"));
    const QString rolledBack = QStringLiteral("WadrinRate[%1]: posting of 2023-03-14 rolled back")
                                   .arg(service->processId());
    EXPECT_TRUE(waitFor([&] { return backOffice.systemLog().count(rolledBack) >= 4; }, 30000))
        << backOffice.systemLog().toStdString();
    EXPECT_TRUE(Workstation::terminate(service));
    const QString log = backOffice.systemLog();
    const QRegularExpression tableMissing(
        QStringLiteral("^3 WadrinRate\\[\\d+\\]: Table '[^']*' doesn't exist"),
        QRegularExpression::CaseInsensitiveOption | QRegularExpression::MultilineOption);
    EXPECT_EQ(log.count(tableMissing), 1) << log.toStdString();
    const QRegularExpression rolledBackNamingTheRead(
        QRegularExpression::escape(rolledBack) +
            QStringLiteral(".* \\(while reading the resident rooms\\)$"),
        QRegularExpression::MultilineOption);
    EXPECT_EQ(log.count(rolledBackNamingTheRead), log.count(rolledBack)) << log.toStdString();
}

// systemd restarts a service that sends no WATCHDOG=1 within its interval. The service pings while
// a posting runs over a link that delays every packet, as well as while it is idle: no gap
// between pings reaches half the interval.
TEST(Service, PingsTheWatchdogWhilePostingOverASlowLinkAndWhileIdle) {
    test::ScratchDatabase db(test::currentTestName());
    db.exec(test::smallHotelSql(8));
    const test::TestServer& server = test::TestServer::get();
    test::NetworkProxy proxy(server.host, server.port);
    proxy.delayEachPacket(std::chrono::milliseconds(100));
    test::DatabaseAddress address = test::addressOf(db);
    address.host = "127.0.0.1";
    address.port = proxy.port();
    Workstation backOffice;
    backOffice.writeMachineSettings(address);
    NotifySocket notify;
    QProcessEnvironment env;
    env.insert(QStringLiteral("NOTIFY_SOCKET"), notify.path());
    env.insert(QStringLiteral("WATCHDOG_USEC"), QStringLiteral("6000000"));

    QProcess* service =
        backOffice.startHeadless(kService, QStringLiteral("2023-03-14 13:59:55"), env);
    // When each ping arrived, to a twentieth of a second; until a few seconds after the posting.
    using Clock = std::chrono::steady_clock;
    std::vector<Clock::time_point> pings;
    Clock::time_point postedAt{};
    const Clock::time_point end = Clock::now() + std::chrono::seconds(120);
    while (Clock::now() < end && service->state() == QProcess::Running) {
        const auto count = notify.lines().count(QStringLiteral("WATCHDOG=1"));
        while (static_cast<qsizetype>(pings.size()) < count) pings.push_back(Clock::now());
        if (postedAt == Clock::time_point{} && summaries(db) == 1) postedAt = Clock::now();
        if (postedAt != Clock::time_point{} && Clock::now() - postedAt > std::chrono::seconds(5))
            break;
        QThread::msleep(50);
    }
    ASSERT_NE(postedAt, Clock::time_point{})
        << "no posting; standard error: " << backOffice.standardError(service).toStdString();
    // The posting lasted longer than half the interval, or it shows nothing.
    const auto secondOf = [&](const std::string& operationHex) {
        return std::stoi(
            db.scalar("SELECT TIME_TO_SEC(XTime) FROM Traceop WHERE HEX(Operation) = '" +
                      operationHex + "'"));
    };
    EXPECT_GE(secondOf(test::kSummaryActionHex) - secondOf(test::kPostingStartActionHex), 3)
        << "the posting was too quick to show the pings while it runs";

    ASSERT_GE(pings.size(), 2u);
    Clock::duration longest{};
    for (std::size_t i = 1; i < pings.size(); ++i)
        longest = std::max(longest, pings[i] - pings[i - 1]);
    EXPECT_LT(longest, std::chrono::seconds(3))
        << std::chrono::duration_cast<std::chrono::milliseconds>(longest).count() << " ms";
    EXPECT_TRUE(Workstation::terminate(service));
}
