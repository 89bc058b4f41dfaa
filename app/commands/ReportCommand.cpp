/*
 * Runs --report for the invocation's date through the common read-command path, with auditPosting
 * building the result.
 */
#include "app/commands/ReportCommand.h"

#include "app/commands/AuditCommands.h"
#include "app/commands/CommandLine.h"
#include "app/commands/CommandOutput.h"

namespace wadrin {

int runReport(const Invocation& invocation, const QString& settingsPath) {
    // Unlike --preview, there is no fallback to today.
    const DateTimeValue date = datetime::fromQDate(invocation.checkDate);
    return runReadCommand(
        invocation, settingsPath, reportCommand(command_output::isoDate(date)),
        [&](const SettingsInEffect&, Session& session) { return auditPosting(session, date); });
}

}  // namespace wadrin
