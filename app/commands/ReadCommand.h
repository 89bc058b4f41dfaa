#pragma once

#include <QString>
#include <functional>

#include "app/commands/ReportOutput.h"
#include "posting/PostingCheck.h"

namespace wadrin {

class Session;
struct Invocation;
struct SettingsInEffect;

// What a read command (--check, --preview, --report) found: its report, and the status that is
// its exit code.
struct ReadResult {
    CheckStatus status = CheckStatus::Unknown;
    Report report;

    int exitCode() const { return static_cast<int>(status); }
};

// How a read command names itself when it cannot tell: "--check of 2023-03-14 could not check:
// why" on standard error, "WADRIN POSTING UNKNOWN - could not check 2023-03-14: why" first.
struct ReadCommand {
    QString option;      // --check
    QString pluginName;  // WADRIN POSTING
    QString verb;        // check, tell
    QString what;        // the date or the range read
};

// The UNKNOWN report of the command, which could not tell for the reason.
Report couldNotTellReport(const ReadCommand& command, const QString& why);

// Runs a read command within the invocation's -t seconds: reads the settings in effect from the
// path, opens a session and lets read build the result, then writes its report in the
// invocation's format and gives its exit code. Whatever goes wrong (settings, connection, a
// statement, the time bound) ends as UNKNOWN with the reason: on standard output in the format,
// on standard error, and in the system log.
int runReadCommand(const Invocation& invocation, const QString& settingsPath,
                   const ReadCommand& command,
                   const std::function<ReadResult(const SettingsInEffect&, Session&)>& read);

// The report on standard output in the format.
void writeReport(const Report& report, ReportFormat format);

}  // namespace wadrin
