/*
 * Dispatches a parsed invocation to its command and returns the exit code that main() ends with. A
 * usage error is handled first, before the settings path is looked up. Help and Version print
 * without a database. The read, posting and test commands each get the default settings path, and
 * those that need today's date also get the clock.
 */
#include "app/commands/Commands.h"

#include <cstdio>

#include "app/commands/CheckCommand.h"
#include "app/commands/CommandLine.h"
#include "app/commands/CommandOutput.h"
#include "app/commands/HelpText.h"
#include "app/commands/MonitoringPlugin.h"
#include "app/commands/PostMissedCommand.h"
#include "app/commands/PreviewCommand.h"
#include "app/commands/ReportCommand.h"
#include "app/commands/TestConnectionCommand.h"
#include "app/settings/ConnectionSettingsFile.h"
#include "base/Clock.h"
#include "base/Version.h"

namespace wadrin {

int runCommand(const Invocation& invocation, const Clock& clock) {
    using Command = Invocation::Command;
    // A non-empty error wins over the command. When errorExitCode is kCheckUsageExitCode (3), an
    // UNKNOWN plugin line goes to standard output before the message and usage line on standard
    // error.
    if (!invocation.error.isEmpty()) {
        // A monitoring system reads the first line of standard output.
        if (invocation.errorExitCode == kCheckUsageExitCode)
            command_output::out(pluginLine(pluginNameOf(invocation.command), CheckStatus::Unknown,
                                           invocation.error, QString()));
        command_output::err(invocation.error);
        std::fprintf(stderr, "%s\nTry 'WadrinRate --help'.\n",
                     usageLine().toLocal8Bit().constData());
        return invocation.errorExitCode;
    }
    const QString settingsPath = ConnectionSettingsFile::defaultPath();
    switch (invocation.command) {
        case Command::Help:
            std::fputs(helpText().toLocal8Bit().constData(), stdout);
            return 0;
        case Command::Version:
            command_output::out(QStringLiteral("WadrinRate ") + QLatin1String(kVersion));
            return 0;
        case Command::Check:
            return runCheck(invocation, clock, settingsPath);
        case Command::Preview:
            return runPreview(invocation, clock, settingsPath);
        case Command::Report:
            return runReport(invocation, settingsPath);
        case Command::PostMissed:
            return runPostMissed(clock, settingsPath);
        case Command::TestConnection:
            return runTestConnection(clock, settingsPath);
        // The poster and the service are not commands: main() runs them.
        case Command::Service:
        case Command::Poster:
            break;
    }
    // Reached only for Service and Poster, which main() runs itself; dispatching them here ends as
    // a usage error, code 2.
    return kUsageExitCode;
}

}  // namespace wadrin
