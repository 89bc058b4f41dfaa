#pragma once

#include <QByteArray>
#include <QDateTime>
#include <QProcess>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "Waiting.h"

namespace wadrin::test {

class ScratchDatabase;

// Where a workstation's settings file points.
struct DatabaseAddress {
    std::string host;
    int port = 0;
    std::string user;
    std::string password;
    std::string database;
};

// The address of a scratch database on the shared test server.
DatabaseAddress addressOf(const ScratchDatabase& db);

// A hotel's settings folder for --config: its wadrinIP.txt for the address, and its
// WadrinRate.conf with the password and the further lines given.
void writeHotelFolder(const QString& folder, const DatabaseAddress& address,
                      const QByteArray& moreSettings = {});

// One workstation that runs the real WadrinRate executable under libfaketime and a stand-in for
// the system log (SystemLogShim.cpp): its own home (the settings file and the password setting)
// and its own temporary folder (the single-instance lock and the system log), and optionally its
// own host name. The program runs in the UTC time zone under British regional settings. What
// each process writes to standard error is kept in a file of the workstation, and shown when the
// test fails.
class Workstation {
  public:
    // A home without a settings file or password setting.
    Workstation();
    explicit Workstation(const DatabaseAddress& address);
    explicit Workstation(const ScratchDatabase& db);
    ~Workstation();
    Workstation(const Workstation&) = delete;
    Workstation& operator=(const Workstation&) = delete;

    // The eight-line settings file for the address, and the password setting.
    void writeSettings(const DatabaseAddress& address);
    void writeSettingsFile(const QByteArray& bytes);
    // The password setting, and more lines of its [Database] section (the TLS settings).
    void setPassword(const std::string& password, const QByteArray& moreSettings = {});

    // The machine's two configuration folders, XDG_CONFIG_DIRS of every process started here in
    // this order; the machine's settings go into Wadrin/ of one of them.
    QString machineFolder(int index = 0) const;
    void writeMachineSettings(const DatabaseAddress& address, int folder = 0);
    void writeMachinePassword(const std::string& password, int folder = 0);
    // Removes the user's own settings file.
    void removeSettingsFile();

    // Later starts run this executable instead of the program built with the tests (a copy of it
    // in a folder of the test's own).
    void setProgram(const QString& path) { program_ = path; }

    // Later starts run under this host name (a UTS namespace of their own).
    void setHostName(const QString& name) { hostName_ = name; }
    // Whether this machine lets a process have a host name of its own.
    static bool canSetHostName();

    // Starts the program with its clock at the moment ("yyyy-MM-dd hh:mm:ss"), running on.
    QProcess* start(const QString& fakeTime);
    // Starts the program with a clock that moveClockTo() can move while it runs; every process
    // of this workstation started so follows the same clock.
    QProcess* startMovable(const QDateTime& moment);
    void moveClockTo(const QDateTime& moment);
    // The environment of that movable clock, for startHeadless().
    QProcessEnvironment movableClock(const QDateTime& moment);
    // The same for a service, with the watchdog that systemd gives it (WATCHDOG_USEC of 8 s): a
    // service sleeps until its next moment of work, and its pings, every 2 s, wake it to find
    // the clock that the test moved.
    QProcessEnvironment movableServiceClock(const QDateTime& moment);

    // A headless command of the program, run to its end (at most a minute) without a window
    // system: no display, and a platform that would fail without one.
    struct CommandRun {
        bool finished = false;
        int exitCode = -1;
        QString out;
        QString err;

        // The exit code and both outputs, for the message of a failed expectation.
        std::string describe() const {
            return "exit " + std::to_string(exitCode) + "\n--- out:\n" + out.toStdString() +
                   "--- err:\n" + err.toStdString();
        }
    };
    // Under the faked clock from the moment when one is given ("yyyy-MM-dd hh:mm:ss").
    CommandRun run(const QStringList& arguments, const QString& fakeTime = QString());
    // Starts the program with the arguments as run() does, without waiting for its end; the
    // extra environment comes on top.
    QProcess* startHeadless(const QStringList& arguments, const QString& fakeTime,
                            const QProcessEnvironment& extra = QProcessEnvironment());

    // What the process wrote to standard error, and to standard output, so far.
    QString standardError(const QProcess* process) const;
    QString standardOutput(const QProcess* process) const;
    // The error box's lines among them ("Wadrin Rate: ..."), the prefix removed.
    QStringList errorBoxLines(const QProcess* process) const;
    // What this workstation's programs wrote to the system log so far, a line each:
    // "<priority> WadrinRate[<pid>]: <text>" (6 information, 4 warning, 3 error).
    QString systemLog() const;

    // Asks the process to end (SIGTERM) and waits for it; true when it ended in time.
    static bool terminate(QProcess* process);

  private:
    QProcess* launch(QProcessEnvironment env, const QStringList& arguments = {});
    QString clockFile() const;
    QString systemLogFile() const;

    QTemporaryDir home_;
    QTemporaryDir tmp_;
    QTemporaryDir machine_[2];
    QString hostName_;
    QString program_;
    struct Run {
        std::unique_ptr<QProcess> process;
        QString stderrFile;
        QString stdoutFile;
    };
    std::vector<Run> runs_;
};

// Returns true once each of the given number of programs working on the database has run a
// whole tick that read DailyRate after the call; false when that did not happen in time. The
// test holds DailyRate locked until ticks wait for it, then lets them through, over and over.
// A tick reads DailyRate at most twice (the hourly refresh and the marker test) and the window's
// first activation once, so a program let through four times has completed a tick in between.
bool waitForWholeTicks(const ScratchDatabase& db, int programs, int milliseconds);

}  // namespace wadrin::test
