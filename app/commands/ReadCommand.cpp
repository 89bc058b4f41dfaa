/*
 * Runs a read command under a time bound and turns every failure into an UNKNOWN report, with the
 * same reason on standard output, standard error and the system log. runReadCommand prepares the
 * out-of-time texts first, then reads the settings, opens a session and calls the command's
 * callback. couldNotTellReport and couldNotTellMessage give the first line and the error line
 * their shared shape.
 */
#include "app/commands/ReadCommand.h"

#include <cstdio>

#include "app/commands/CommandDeadline.h"
#include "app/commands/CommandLine.h"
#include "app/commands/CommandOutput.h"
#include "app/commands/MonitoringPlugin.h"
#include "app/settings/SettingsInEffect.h"
#include "app/systemlog/SystemLog.h"
#include "db/Errors.h"
#include "db/Session.h"

namespace wadrin {

namespace {

// For option --check, what 2023-03-14 and verb check, this gives "--check of 2023-03-14 could not
// check: why".
QString couldNotTellMessage(const ReadCommand& command, const QString& why) {
    return QStringLiteral("%1 of %2 could not %3: %4")
        .arg(command.option, command.what, command.verb, why);
}

}  // namespace

Report couldNotTellReport(const ReadCommand& command, const QString& why) {
    return unknownReport(command.pluginName,
                         QStringLiteral("could not %1 %2: %3").arg(command.verb, command.what, why),
                         why);
}

void writeReport(const Report& report, ReportFormat format) {
    const QString text = formatReport(report, format);
    std::fputs(text.toLocal8Bit().constData(), stdout);
    std::fflush(stdout);
}

int runReadCommand(const Invocation& invocation, const QString& settingsPath,
                   const ReadCommand& command,
                   const std::function<ReadResult(const SettingsInEffect&, Session&)>& read) {
    // With -t 5 this reads "no result within 5 second(s) (-t 5)".
    const QString outOfTime =
        QStringLiteral("no result within %1 second(s) (-t %1)").arg(invocation.timeoutSeconds);
    // Given the out-of-time report already formatted and trimmed, the standard-error message, and
    // the exit code of a default ReadResult.
    CommandDeadline deadline(
        invocation.timeoutSeconds,
        formatReport(couldNotTellReport(command, outOfTime), invocation.format).trimmed(),
        couldNotTellMessage(command, outOfTime), ReadResult().exitCode());
    ReadResult result;
    try {
        const SettingsInEffect settings = readSettingsInEffect(settingsPath);
        Session session;
        session.connection.configure(settings.connection);
        session.connection.open();
        result = read(settings, session);
    } catch (const std::exception& e) {
        // Finished on both paths before the report is written.
        deadline.finish();
        const QString why = QString::fromUtf8(e.what());
        writeReport(couldNotTellReport(command, why), invocation.format);
        command_output::err(couldNotTellMessage(command, why));
        system_log::write(system_log::Level::Error, couldNotTellMessage(command, loggedText(e)));
        // A default ReadResult has status Unknown, so this is UNKNOWN's exit code.
        return ReadResult().exitCode();
    }
    deadline.finish();
    writeReport(result.report, invocation.format);
    return result.exitCode();
}

}  // namespace wadrin
