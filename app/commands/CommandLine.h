#pragma once

#include <QDate>
#include <QLocale>
#include <QString>
#include <QStringList>

#include "app/commands/HelpText.h"
#include "app/commands/MonitoringPlugin.h"
#include "app/commands/ReportOutput.h"

namespace wadrin {

// What the program was started to do. Without any of its options it is the poster; with a
// command it runs that command and ends with its exit code.
struct Invocation {
    enum class Command {
        Poster,
        Help,
        Version,
        Check,
        Preview,
        Report,
        PostMissed,
        TestConnection,
        Service
    };

    Command command = Command::Poster;
    // The poster started by the desktop's autostart entry.
    bool autostart = false;
    // The date of --check (null for the latest date whose posting window has ended), of --preview
    // (null for today) or of --report.
    QDate checkDate;
    // --check --since: the first date of the range that ends with the latest date whose posting
    // window has ended; null for one date.
    QDate since;
    // --format of the read commands.
    ReportFormat format = ReportFormat::Table;
    // -t SECONDS of the read commands: how long the whole command may take; 0 for no bound.
    int timeoutSeconds = 0;
    // --config DIR: the hotel's settings folder, used instead of the user's and the machine's
    // files; empty when not given.
    QString configFolder;
    // A usage error: the program says it, shows the usage line and ends with errorExitCode.
    QString error;
    int errorExitCode = 0;
};

// The exit code of a usage error. A monitoring system reads the codes of --check, --preview and
// --report, where a usage error is UNKNOWN.
inline constexpr int kUsageExitCode = 2;
inline constexpr int kCheckUsageExitCode = 3;

// The name a read command's first line starts with, as a monitoring plugin's: WADRIN POSTING for
// --check (and any other), WADRIN PREVIEW, WADRIN REPORT.
QString pluginNameOf(Invocation::Command command);

// Whether the command is one of the read commands, which give the exit codes of monitoring
// plugins and end a usage error as UNKNOWN.
bool isReadCommand(Invocation::Command command);

// The arguments of main(), the program's name first.
QStringList argumentsOf(int argc, char** argv);

// The command line, with the program's name first. Besides the program's own options it takes
// the window system's documented ones (-platform, -session, ...) with their values; anything else
// is a usage error. A date is read as YYYY-MM-DD or in the locale's short date format.
Invocation parseCommandLine(const QStringList& arguments,
                            const QLocale& locale = QLocale::system());

}  // namespace wadrin
