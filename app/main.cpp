#include <QApplication>
#include <QCoreApplication>
#include <QMessageBox>
#include <QSessionManager>
#include <QStringList>
#include <array>
#include <cerrno>
#include <climits>
#include <cstring>
#include <exception>
#include <filesystem>
#include <string>

#include <unistd.h>

#include "app/commands/CommandLine.h"
#include "app/commands/CommandOutput.h"
#include "app/commands/Commands.h"
#include "app/commands/MonitoringPlugin.h"
#include "app/commands/ReportOutput.h"
#include "app/desktop/AuditWindows.h"
#include "app/desktop/SingleInstance.h"
#include "app/desktop/WindowStartUp.h"
#include "app/desktop/WindowSystemStart.h"
#include "app/service/EndSignals.h"
#include "app/service/Service.h"
#include "app/settings/ConnectionSettingsFile.h"
#include "app/settings/SettingsInEffect.h"
#include "app/startup/HotelFolder.h"
#include "app/startup/StartUp.h"
#include "app/systemlog/ConnectionProtection.h"
#include "app/systemlog/SystemLog.h"
#include "base/Clock.h"
#include "base/Error.h"
#include "base/Version.h"
#include "posting/PostingSystem.h"
#include "ui/ErrorBox.h"
#include "ui/PosterWindow.h"

namespace {

using wadrin::system_log::Level;

// The service's own executable, in the folder of this one.
constexpr char kServiceProgram[] = WADRIN_SERVICE_PROGRAM;

// Every error box and message the poster shows is also kept in the system log.
void recordShownMessage(const QString& text) {
    wadrin::system_log::write(Level::Error, text);
}

// Started by the desktop's autostart entry on a workstation that does not post (no settings file):
// no box at every login, only a line on standard error and in the system log.
bool autostartWithoutSettings(bool autostart) {
    if (!autostart || wadrin::ConnectionSettingsFile().exists()) return false;
    wadrin::system_log::record(
        Level::Warning, QStringLiteral("%1; started by the autostart entry, the poster ends")
                            .arg(wadrin::missingSettingsFileMessage(wadrin::settingsPlacesLookedAt(
                                wadrin::ConnectionSettingsFile::defaultPath()))));
    return true;
}

// An error that keeps the poster from starting: said in a box and the system log.
int refuseToStartPoster(const QString& error) {
    const QString text = wadrin::errorBoxText(error);
    wadrin::system_log::record(Level::Error, text);
    QMessageBox::critical(nullptr, wadrin::kApplicationTitle, text);
    return 1;
}

// The poster's application: it says it started, keeps every message it shows in the system log,
// and never ends for a closed window or the session manager.
void setUpPosterApplication(QApplication& app, bool autostart) {
    wadrin::system_log::write(Level::Info,
                              QStringLiteral("poster started, version %1%2")
                                  .arg(QLatin1String(wadrin::kVersion),
                                       autostart ? QStringLiteral(", by autostart") : QString()),
                              wadrin::system_log::Event::Start);
    wadrin::setShownMessageRecorder(recordShownMessage);

    QApplication::setApplicationName(wadrin::kApplicationTitle);
    QApplication::setDesktopFileName(QStringLiteral("wadrin-rate"));
    // Closing the window only hides it; the program goes on posting without a window.
    QApplication::setQuitOnLastWindowClosed(false);
    // The session manager's question at log-off or shut-down is answered no: closing never ends
    // the poster.
    QObject::connect(&app, &QGuiApplication::commitDataRequest,
                     [](QSessionManager& manager) { manager.cancel(); });
}

// The posting objects belong to the program; the window shows them. Start-up, then the event
// loop until the end is asked for.
void runWindow(QApplication& app, const wadrin::Clock& clock, wadrin::SingleInstance& instance) {
    wadrin::system_log::PostingLog postingLog(true);
    wadrin::PostingSystem posting(clock);
    posting.setRecord(&postingLog);
    wadrin::installDeskTranslation(app);
    wadrin::PosterWindow form(posting);
    wadrin::AuditWindows auditWindows(form, clock);
    QObject::connect(&instance, &wadrin::SingleInstance::comeForwardRequested, &form,
                     [&form] { wadrin::comeForward(form); });

    wadrin::WindowStartUp startUpView(form);
    wadrin::StartUp startUp(posting, startUpView);
    wadrin::guarded([&] { startUp.run(); });

    form.show();
    app.exec();
    wadrin::system_log::write(Level::Info, QStringLiteral("poster ended"));
}

int runPoster(int argc, char** argv, bool autostart, const wadrin::Clock& clock,
              const QString& startError) {
    if (autostartWithoutSettings(autostart)) return 0;

    wadrin::WindowSystemStart windowSystem;
    QApplication app(argc, argv);
    windowSystem.opened();

    // The hotel's settings folder or time zone is wrong: nothing is posted on a guess.
    if (!startError.isEmpty()) return refuseToStartPoster(startError);

    // Before anything else: a second start only brings the running instance forward.
    wadrin::SingleInstance instance;
    try {
        if (!instance.tryToRun()) {
            instance.askRunningToComeForward();
            return 0;
        }
    } catch (const std::exception& e) {
        // Without the lock a second poster could run beside this one: say why and end.
        return refuseToStartPoster(QString::fromUtf8(e.what()));
    }

    setUpPosterApplication(app, autostart);
    wadrin::EndSignals endSignals;
    QObject::connect(&endSignals, &wadrin::EndSignals::endRequested, [](const QString& name) {
        wadrin::system_log::write(Level::Info, QStringLiteral("%1 received, ending").arg(name));
        QCoreApplication::exit(0);
    });
    runWindow(app, clock, instance);
    return 0;
}

// The service runs in its own executable beside this one (same folder), which loads none of the
// window's libraries (Qt Widgets and Gui, X11, fonts): the smaller process wakes for its tick at
// a bare timer's cost. The program becomes it (exec), so the process stays the one systemd
// started, with its notify socket, and the arguments and environment pass on unchanged. Returns
// only where that executable is missing or cannot start; the service then runs in this one.
void becomeServiceProgram(char** argv) {
#ifdef __linux__
    std::array<char, PATH_MAX> self{};
    const ssize_t length = ::readlink("/proc/self/exe", self.data(), self.size() - 1);
    if (length <= 0) return;
    const std::string path =
        std::filesystem::path(std::string(self.data(), length)).parent_path() / kServiceProgram;
    char* const ownName = argv[0];
    argv[0] = const_cast<char*>(path.c_str());
    ::execv(path.c_str(), argv);
    const int failure = errno;
    // Still this program: its own name again, as `path` ends with this function.
    argv[0] = ownName;
    if (failure != ENOENT)
        wadrin::system_log::write(
            Level::Warning,
            QStringLiteral("cannot start %1 (%2); the service runs in this program")
                .arg(QString::fromStdString(path), QString::fromLocal8Bit(std::strerror(failure))));
#else
    (void)argv;
#endif
}

// A command that cannot start for its settings: the error where its callers look for it, and the
// exit code they read.
int refuseToStart(const wadrin::Invocation& invocation, const QString& error) {
    using Command = wadrin::Invocation::Command;
    switch (invocation.command) {
        case Command::Check:
        case Command::Preview:
        case Command::Report: {
            // A monitoring system reads the first line of standard output; a script, the status
            // and the error in the format it asked for.
            const wadrin::Report report =
                wadrin::unknownReport(wadrin::pluginNameOf(invocation.command), error, error);
            wadrin::command_output::out(wadrin::formatReport(report, invocation.format).chopped(1));
            wadrin::command_output::err(error);
            return wadrin::kCheckUsageExitCode;
        }
        default:
            wadrin::system_log::record(Level::Error, error);
            return 1;
    }
}

}  // namespace

int main(int argc, char** argv) {
    using Command = wadrin::Invocation::Command;
    const wadrin::Invocation invocation = wadrin::parseCommandLine(wadrin::argumentsOf(argc, argv));
    // The poster without a window: no window system, no single instance (systemd runs one).
    if (invocation.command == Command::Service && invocation.error.isEmpty()) {
        becomeServiceProgram(argv);
        wadrin::announceConnectionProtection();
        return wadrin::runService(argc, argv, invocation.configFolder);
    }
    // Whatever runs, the window or a command, says how its connection is protected.
    wadrin::announceConnectionProtection();
    const bool needsSettings = invocation.error.isEmpty() && invocation.command != Command::Help &&
                               invocation.command != Command::Version;
    std::optional<QTimeZone> zone;
    const QString startError =
        needsSettings ? wadrin::prepareHotel(invocation.configFolder, zone) : QString();
    const wadrin::SystemClock clock = zone ? wadrin::SystemClock(*zone) : wadrin::SystemClock();

    if (invocation.command == Command::Poster && invocation.error.isEmpty())
        return runPoster(argc, argv, invocation.autostart, clock, startError);
    if (!startError.isEmpty()) return refuseToStart(invocation, startError);

    // A command: no window system, no single instance; it runs beside a running poster.
    QCoreApplication app(argc, argv);
    return wadrin::runCommand(invocation, clock);
}
