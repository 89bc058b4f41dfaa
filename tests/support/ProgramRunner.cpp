#include "ProgramRunner.h"

#include <gtest/gtest.h>
#include <signal.h>

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QThread>
#include <iostream>
#include <map>

#include "TestDatabase.h"

namespace wadrin::test {

namespace {

void writeFile(const QString& path, const QByteArray& bytes) {
    QFile f(path);
    const bool written =
        f.open(QIODevice::WriteOnly | QIODevice::Truncate) && f.write(bytes) == bytes.size();
    EXPECT_TRUE(written) << "cannot write " << path.toStdString();
}

QString readFile(const QString& path) {
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly)) return QString();
    return QString::fromUtf8(f.readAll());
}

// The eight lines of a settings file that leads to the address.
QByteArray settingsFileBytes(const DatabaseAddress& a) {
    return QStringLiteral("%1\r\n%2\r\n\r\n\r\n\r\n\r\n%3\r\n%4\r\n")
        .arg(QString::fromStdString(a.host), QString::fromStdString(a.user),
             QString::fromStdString(a.database))
        .arg(a.port)
        .toUtf8();
}

}  // namespace

void writeHotelFolder(const QString& folder, const DatabaseAddress& a,
                      const QByteArray& moreSettings) {
    QDir().mkpath(folder);
    writeFile(folder + QStringLiteral("/wadrinIP.txt"), settingsFileBytes(a));
    writeFile(
        folder + QStringLiteral("/WadrinRate.conf"),
        "[Database]\nPassword=" + QByteArray::fromStdString(a.password) + "\n" + moreSettings);
}

DatabaseAddress addressOf(const ScratchDatabase& db) {
    const TestServer& s = TestServer::get();
    return DatabaseAddress{s.host, s.port, s.user, s.password, db.name()};
}

Workstation::Workstation() : program_(QStringLiteral(WADRIN_EXECUTABLE)) {
    QDir(home_.path()).mkpath(QStringLiteral(".config/Wadrin"));
}

Workstation::Workstation(const DatabaseAddress& address) : Workstation() {
    writeSettings(address);
}

Workstation::Workstation(const ScratchDatabase& db) : Workstation(addressOf(db)) {}

Workstation::~Workstation() {
    for (auto& run : runs_) {
        if (run.process->state() != QProcess::NotRunning && !terminate(run.process.get()))
            run.process->kill();
        run.process->waitForFinished(5000);
    }
    // A sanitizer's report means a fault in the program, whatever the test itself saw.
    for (const auto& run : runs_) {
        const QString err = readFile(run.stderrFile);
        EXPECT_FALSE(err.contains(QStringLiteral("runtime error:")) ||
                     err.contains(QStringLiteral("Sanitizer")))
            << "the program's sanitizer report is in " << run.stderrFile.toStdString();
    }
    if (::testing::Test::HasFailure()) {
        for (const auto& run : runs_) {
            const QString err = readFile(run.stderrFile);
            if (!err.isEmpty())
                std::cerr << "--- standard error of the program (" << run.stderrFile.toStdString()
                          << "):\n"
                          << err.left(20000).toStdString() << "\n";
        }
    }
}

void Workstation::writeSettings(const DatabaseAddress& a) {
    writeSettingsFile(settingsFileBytes(a));
    setPassword(a.password);
}

QString Workstation::machineFolder(int index) const {
    return machine_[index].path();
}

void Workstation::writeMachineSettings(const DatabaseAddress& a, int folder) {
    QDir(machineFolder(folder)).mkpath(QStringLiteral("Wadrin"));
    writeFile(machineFolder(folder) + QStringLiteral("/Wadrin/wadrinIP.txt"), settingsFileBytes(a));
    writeMachinePassword(a.password, folder);
}

void Workstation::writeMachinePassword(const std::string& password, int folder) {
    QDir(machineFolder(folder)).mkpath(QStringLiteral("Wadrin"));
    writeFile(machineFolder(folder) + QStringLiteral("/Wadrin/WadrinRate.conf"),
              "[Database]\nPassword=" + QByteArray::fromStdString(password) + "\n");
}

void Workstation::removeSettingsFile() {
    QFile::remove(home_.filePath(QStringLiteral("wadrinIP.txt")));
}

void Workstation::writeSettingsFile(const QByteArray& bytes) {
    writeFile(home_.filePath(QStringLiteral("wadrinIP.txt")), bytes);
}

void Workstation::setPassword(const std::string& password, const QByteArray& moreSettings) {
    writeFile(home_.filePath(QStringLiteral(".config/Wadrin/WadrinRate.conf")),
              "[Database]\nPassword=" + QByteArray::fromStdString(password) + "\n" + moreSettings);
}

bool Workstation::canSetHostName() {
    QProcess p;
    p.start(QStringLiteral("unshare"),
            {QStringLiteral("--uts"), QStringLiteral("hostname"), QStringLiteral("wadrin-probe")});
    return p.waitForFinished(10000) && p.exitStatus() == QProcess::NormalExit && p.exitCode() == 0;
}

QString Workstation::systemLogFile() const {
    return tmp_.filePath(QStringLiteral("syslog.txt"));
}

QString Workstation::systemLog() const {
    return readFile(systemLogFile());
}

QString Workstation::clockFile() const {
    return tmp_.filePath(QStringLiteral("faketime.offset"));
}

QProcess* Workstation::start(const QString& fakeTime) {
    QProcessEnvironment env;
    env.insert(QStringLiteral("FAKETIME"), QLatin1Char('@') + fakeTime);
    return launch(env);
}

QProcess* Workstation::startMovable(const QDateTime& moment) {
    return launch(movableClock(moment));
}

QProcessEnvironment Workstation::movableClock(const QDateTime& moment) {
    moveClockTo(moment);
    QProcessEnvironment env;
    env.insert(QStringLiteral("FAKETIME_TIMESTAMP_FILE"), clockFile());
    env.insert(QStringLiteral("FAKETIME_NO_CACHE"), QStringLiteral("1"));
    // Timers keep the real monotonic clock, so a jump of the wall clock does not upset them.
    env.insert(QStringLiteral("FAKETIME_DONT_FAKE_MONOTONIC"), QStringLiteral("1"));
    return env;
}

QProcessEnvironment Workstation::movableServiceClock(const QDateTime& moment) {
    QProcessEnvironment env = movableClock(moment);
    env.insert(QStringLiteral("WATCHDOG_USEC"), QStringLiteral("8000000"));
    return env;
}

void Workstation::moveClockTo(const QDateTime& moment) {
    const qint64 offset = moment.toSecsSinceEpoch() - QDateTime::currentSecsSinceEpoch();
    writeFile(clockFile(),
              (offset < 0 ? QByteArray::number(offset) : "+" + QByteArray::number(offset)) + "\n");
}

QProcess* Workstation::startHeadless(const QStringList& arguments, const QString& fakeTime,
                                     const QProcessEnvironment& extra) {
    QProcessEnvironment env;
    if (!fakeTime.isEmpty()) env.insert(QStringLiteral("FAKETIME"), QLatin1Char('@') + fakeTime);
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
    env.insert(QStringLiteral("DISPLAY"), QString());
    env.insert(QStringLiteral("WAYLAND_DISPLAY"), QString());
    env.insert(extra);
    return launch(env, arguments);
}

Workstation::CommandRun Workstation::run(const QStringList& arguments, const QString& fakeTime) {
    QProcess* process = startHeadless(arguments, fakeTime);
    CommandRun result;
    result.finished =
        process->waitForFinished(60000) && process->exitStatus() == QProcess::NormalExit;
    result.exitCode = process->exitCode();
    result.out = readFile(runs_.back().stdoutFile);
    result.err = readFile(runs_.back().stderrFile);
    return result;
}

QProcess* Workstation::launch(QProcessEnvironment extra, const QStringList& arguments) {
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("HOME"), home_.path());
    env.insert(QStringLiteral("XDG_CONFIG_HOME"), home_.filePath(QStringLiteral(".config")));
    // The machine's folders are the workstation's own too: nothing is read from /etc/xdg.
    env.insert(QStringLiteral("XDG_CONFIG_DIRS"), machine_[0].path() + u':' + machine_[1].path());
    env.insert(QStringLiteral("TMPDIR"), tmp_.path());
    // The single-instance lock goes into the runtime folder when there is one: one per workstation.
    env.insert(QStringLiteral("XDG_RUNTIME_DIR"), tmp_.path());
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    env.insert(QStringLiteral("LC_ALL"), QStringLiteral("en_GB.UTF-8"));
    // The workstation's local time is UTC, so that moments the tests build in UTC are the
    // program's wall-clock times whatever zone the test itself runs in.
    env.insert(QStringLiteral("TZ"), QStringLiteral("UTC"));
    env.insert(QStringLiteral("LD_PRELOAD"),
               QStringLiteral(WADRIN_FAKETIME_LIB ":" WADRIN_SYSLOG_SHIM));
    env.insert(QStringLiteral("WADRIN_SYSLOG_FILE"), systemLogFile());
    // A program built with AddressSanitizer wants its runtime first among the loaded libraries;
    // the preloaded clock comes before it, which is harmless here. Its allocator must not read
    // the clock either: the first read makes the preloaded clock look itself up, which allocates,
    // and the allocator waits on its own lock for ever. Other builds ignore these options.
    const QString asan = env.value(QStringLiteral("ASAN_OPTIONS"));
    env.insert(
        QStringLiteral("ASAN_OPTIONS"),
        (asan.isEmpty() ? QString() : asan + u':') +
            QStringLiteral("verify_asan_link_order=0:allocator_release_to_os_interval_ms=-1"));
    for (const QString& key : extra.keys()) env.insert(key, extra.value(key));

    const QString stderrFile = tmp_.filePath(QStringLiteral("stderr-%1.txt").arg(runs_.size() + 1));
    const QString stdoutFile = tmp_.filePath(QStringLiteral("stdout-%1.txt").arg(runs_.size() + 1));
    auto process = std::make_unique<QProcess>();
    process->setProcessEnvironment(env);
    process->setStandardOutputFile(stdoutFile);
    process->setStandardErrorFile(stderrFile);
    if (hostName_.isEmpty()) {
        process->start(program_, arguments);
    } else {
        // unshare runs the shell in a UTS namespace of its own; the shell names the host and
        // becomes the program, so the process id is the program's.
        process->start(
            QStringLiteral("unshare"),
            QStringList{QStringLiteral("--uts"), QStringLiteral("sh"), QStringLiteral("-c"),
                        QStringLiteral("hostname \"$1\" && shift && exec \"$0\" \"$@\""), program_,
                        hostName_} +
                arguments);
    }
    EXPECT_TRUE(process->waitForStarted(10000));
    runs_.push_back(Run{std::move(process), stderrFile, stdoutFile});
    return runs_.back().process.get();
}

QString Workstation::standardError(const QProcess* process) const {
    for (const auto& run : runs_)
        if (run.process.get() == process) return readFile(run.stderrFile);
    return QString();
}

QString Workstation::standardOutput(const QProcess* process) const {
    for (const auto& run : runs_)
        if (run.process.get() == process) return readFile(run.stdoutFile);
    return QString();
}

QStringList Workstation::errorBoxLines(const QProcess* process) const {
    static const QString prefix = QStringLiteral("Wadrin Rate: ");
    QStringList lines;
    for (const QString& line : standardError(process).split(u'\n'))
        if (line.startsWith(prefix)) lines << line.mid(prefix.size());
    return lines;
}

bool Workstation::terminate(QProcess* process) {
    if (process->state() == QProcess::NotRunning) return true;
    ::kill(static_cast<pid_t>(process->processId()), SIGTERM);
    return process->waitForFinished(10000);
}

bool waitForWholeTicks(const ScratchDatabase& db, int programs, int milliseconds) {
    constexpr int kPasses = 4;
    HeldConnection held(db);
    // The programs' connections that wait for the table (information_schema needs no lock); not
    // those held up by a lock on another table.
    const std::string waiting = "SELECT ID FROM information_schema.PROCESSLIST WHERE DB = '" +
                                db.name() +
                                "' AND STATE = 'Waiting for table metadata lock' AND INFO LIKE "
                                "'%DailyRate%'";
    std::map<std::string, int> passes;
    const auto allPassed = [&] {
        int done = 0;
        for (const auto& [id, count] : passes) done += count >= kPasses ? 1 : 0;
        return done >= programs;
    };
    QElapsedTimer elapsed;
    elapsed.start();
    const auto timeLeft = [&] { return static_cast<int>(milliseconds - elapsed.elapsed()); };
    while (!allPassed()) {
        held.exec("LOCK TABLES DailyRate WRITE");
        // Every program's tick comes within a second or so; wait that long for the others once
        // the first is waiting.
        std::vector<Row> blocked;
        QElapsedTimer sinceFirst;
        const bool someWait = waitFor(
            [&] {
                blocked = held.rows(waiting);
                if (blocked.empty()) return false;
                if (!sinceFirst.isValid()) sinceFirst.start();
                return static_cast<int>(blocked.size()) >= programs || sinceFirst.elapsed() > 1500;
            },
            std::max(timeLeft(), 0));
        held.exec("UNLOCK TABLES");
        if (!someWait) return false;
        for (const Row& row : blocked) ++passes[row[0]];
        // Let them all through before the next round.
        if (!waitFor([&] { return held.rows(waiting).empty(); }, std::max(timeLeft(), 0)))
            return false;
    }
    return true;
}

}  // namespace wadrin::test
