// The poster without a window (--service) as systemd runs it: the real executable under a faked
// clock, with no display and a window-system platform that would fail without one, reading the
// machine's settings file; and the machine's settings as every program reads them.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QThread>

#include "support/ProgramRunner.h"
#include "support/TestDatabase.h"
#include "support/ThreeRoomHotel.h"
#include "support/TraceBytes.h"

using namespace wadrin;
using test::waitFor;
using test::Workstation;

namespace {

// The socket that systemd listens on for a service's state (NOTIFY_SOCKET): a Unix datagram
// socket whose messages are lines such as READY=1.
class NotifySocket {
  public:
    NotifySocket() {
        path_ = dir_.filePath(QStringLiteral("notify"));
        fd_ = ::socket(AF_UNIX, SOCK_DGRAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        const QByteArray name = QFile::encodeName(path_);
        EXPECT_LT(static_cast<size_t>(name.size()), sizeof(address.sun_path));
        std::copy(name.begin(), name.end(), address.sun_path);
        EXPECT_EQ(::bind(fd_, reinterpret_cast<sockaddr*>(&address), sizeof(address)), 0);
    }
    ~NotifySocket() { ::close(fd_); }

    const QString& path() const { return path_; }

    // Every line received so far.
    const QStringList& lines() {
        char buffer[4096];
        ssize_t n;
        while ((n = ::recv(fd_, buffer, sizeof(buffer), 0)) > 0)
            lines_ += QString::fromUtf8(buffer, n).split(u'\n', Qt::SkipEmptyParts);
        return lines_;
    }
    bool received(const QString& line) { return lines().contains(line); }

  private:
    QTemporaryDir dir_;
    QString path_;
    int fd_ = -1;
    QStringList lines_;
};

long long summaries(test::ScratchDatabase& db) {
    return std::stoll(db.scalar("SELECT COUNT(*) FROM Traceop WHERE HEX(Operation) = '" +
                                test::kSummaryActionHex + "'"));
}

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

QProcessEnvironment notifyEnvironment(const NotifySocket& socket) {
    QProcessEnvironment env;
    env.insert(QStringLiteral("NOTIFY_SOCKET"), socket.path());
    env.insert(QStringLiteral("WATCHDOG_USEC"), QStringLiteral("2000000"));
    return env;
}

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
    // Both go on ticking inside the window and find the date posted.
    ASSERT_TRUE(test::waitForWholeTicks(db, 2, 30000));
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

    ::kill(static_cast<pid_t>(service->processId()), SIGTERM);
    ASSERT_TRUE(service->waitForFinished(20000));
    EXPECT_EQ(service->exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(service->exitCode(), 0);
    EXPECT_TRUE(notify.received(QStringLiteral("STOPPING=1")));
}

TEST(Service, EndsInOrderOnSigtermDuringAPosting) {
    test::ScratchDatabase db(test::currentTestName());
    seedHotel(db);
    Workstation backOffice;
    backOffice.writeMachineSettings(test::addressOf(db));

    // The posting waits for the resident rows until the test lets it go; the signal comes while
    // it waits and is handled in the posting's pause.
    test::HeldConnection held(db);
    held.exec("LOCK TABLES TenantD WRITE");
    QProcess* service = backOffice.startHeadless(kService, QStringLiteral("2023-03-14 13:59:58"));
    const std::string waiting = "SELECT COUNT(*) FROM information_schema.PROCESSLIST WHERE DB = '" +
                                db.name() + "' AND STATE = 'Waiting for table metadata lock'";
    const bool postingWaits = waitFor([&] { return held.rows(waiting).at(0).at(0) != "0"; }, 30000);
    ::kill(static_cast<pid_t>(service->processId()), SIGTERM);
    QThread::msleep(300);
    held.exec("UNLOCK TABLES");
    ASSERT_TRUE(postingWaits) << "the posting did not start";

    ASSERT_TRUE(service->waitForFinished(20000));
    EXPECT_EQ(service->exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(service->exitCode(), 0);
    // The date whole or absent.
    const PostingOf14March p = postingOf14March(db);
    const bool whole = p.markers == 1 && p.invoiceLines == 2 && p.ledgerLines == 2 &&
                       p.startRows == 1 && p.summaryRows == 1;
    const bool absent = p.markers == 0 && p.invoiceLines == 0 && p.ledgerLines == 0 &&
                        p.startRows == 0 && p.summaryRows == 0;
    EXPECT_TRUE(whole || absent) << p.markers << " markers, " << p.invoiceLines
                                 << " invoice lines, " << p.summaryRows << " summaries";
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
// Run as nobody where the test runs as root, since root reads every file.
TEST(MachineSettings, AnUnreadablePasswordFileIsNamed) {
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
    if (::geteuid() == 0)
        process.start(QStringLiteral("setpriv"),
                      QStringList{QStringLiteral("--reuid=65534"), QStringLiteral("--regid=65534"),
                                  QStringLiteral("--clear-groups")} +
                          command);
    else
        process.start(command.front(), command.mid(1));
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
