/*
 * Runs --preview through the common read-command path, labelled with the date. previewPosting
 * builds the would-be charges and previewReport turns them into the result.
 */
#include "app/commands/PreviewCommand.h"

#include "app/commands/AuditCommands.h"
#include "app/commands/CommandLine.h"
#include "app/commands/CommandOutput.h"
#include "base/Clock.h"
#include "posting/PostingPreview.h"

namespace wadrin {

int runPreview(const Invocation& invocation, const Clock& clock, const QString& settingsPath) {
    // A null invocation date means today by the clock.
    const DateTimeValue date =
        invocation.checkDate.isValid() ? datetime::fromQDate(invocation.checkDate) : clock.date();
    return runReadCommand(invocation, settingsPath, previewCommand(command_output::isoDate(date)),
                          [&](const SettingsInEffect&, Session& session) {
                              return previewReport(previewPosting(session, date));
                          });
}

}  // namespace wadrin
