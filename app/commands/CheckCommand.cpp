/*
 * Runs --check. It works out which date or range to check from the invocation and the clock, and
 * refuses a range that starts after the latest due date. Otherwise it hands a callback to
 * runReadCommand, which calls it with the settings and a session. The callback reads the posting
 * facts once, judges each date with the residents read alongside, and passes them to dateReport or
 * rangeReport. A date without a marker is also checked for a posting still under way, so a running
 * posting is reported differently from a missing one.
 */
#include "app/commands/CheckCommand.h"

#include "app/commands/CheckReports.h"
#include "app/commands/CommandLine.h"
#include "app/commands/CommandOutput.h"
#include "app/commands/MonitoringPlugin.h"
#include "app/commands/ReadCommand.h"
#include "app/settings/SettingsInEffect.h"
#include "base/Clock.h"
#include "posting/PostingCheck.h"
#include "posting/PostingWindow.h"

namespace wadrin {

namespace {

using command_output::isoDate;

// A posting of an unposted date that may still be under way now.
PostingUnderWay underWayIfUnposted(Session& session, const PostingFacts& facts,
                                   const Clock& clock) {
    // A date with a marker time is posted, so no under-way check is needed. The default
    // PostingUnderWay is returned and no read is made.
    if (!facts.markerTimes.empty()) return {};
    return readPostingUnderWay(session, facts.date, clock.now());
}

ReadResult checkOneDate(const SettingsInEffect& settings, Session& session, DateTimeValue date,
                        const Clock& clock) {
    const CheckedDates checked = readPostingFacts(session, date, date);
    const PostingFacts& facts = checked.dates.front();
    // The third argument passes whether the date is no later than the latest due date. A single
    // date checked before its window is over is therefore judged differently from one whose window
    // has ended.
    return dateReport(settings.connection, facts,
                      judgePosting(facts, checked.residents, date <= latestDueDate(clock),
                                   underWayIfUnposted(session, facts, clock)));
}

// Every date of the range in one read.
ReadResult checkRange(const SettingsInEffect& settings, Session& session, DateTimeValue first,
                      DateTimeValue last, const Clock& clock, ReportFormat format) {
    const CheckedDates checked = readPostingFacts(session, first, last);
    std::vector<JudgedDate> dates;
    dates.reserve(checked.dates.size());
    for (const PostingFacts& facts : checked.dates)
        dates.push_back({facts, judgePosting(facts, checked.residents, true,
                                             underWayIfUnposted(session, facts, clock))});
    return rangeReport(settings.connection, first, last, dates, format);
}

// A range that starts after the latest date due is the check's usage error.
int refuseRange(DateTimeValue first, DateTimeValue latest, ReportFormat format) {
    // The error is written twice: as an UNKNOWN report in the requested format for the reader of
    // the output, and on standard error. The check's usage exit code is returned instead of a
    // plugin status.
    const QString error =
        QStringLiteral("--since %1 is after %2, the latest date whose posting window has ended.")
            .arg(isoDate(first), isoDate(latest));
    writeReport(unknownReport(QLatin1String(monitoring_plugin::kPostingName), error, error),
                format);
    command_output::err(error);
    return kCheckUsageExitCode;
}

}  // namespace

DateTimeValue latestDueDate(const Clock& clock) {
    // The result is today once the window is over, otherwise yesterday. For example, on the 10th
    // before the window is over it gives the 9th.
    return posting_window::isOver(clock.time()) ? clock.date() : clock.date() - 1;
}

ReadCommand checkCommand(const QString& what) {
    return {QStringLiteral("--check"), QLatin1String(monitoring_plugin::kPostingName),
            QStringLiteral("check"), what};
}

int runCheck(const Invocation& invocation, const Clock& clock, const QString& settingsPath) {
    const DateTimeValue latest = latestDueDate(clock);
    const bool range = invocation.since.isValid();
    // --since takes precedence over a single check date, and with neither the latest due date is
    // checked. A range always runs from the since date to the latest due date.
    const DateTimeValue first = range ? datetime::fromQDate(invocation.since)
                                : invocation.checkDate.isValid()
                                    ? datetime::fromQDate(invocation.checkDate)
                                    : latest;
    // A range starting on the latest due date itself is accepted as a one-date range; only a start
    // after it is refused.
    if (range && first > latest) return refuseRange(first, latest, invocation.format);

    const QString what =
        range ? QStringLiteral("%1 to %2").arg(isoDate(first), isoDate(latest)) : isoDate(first);
    // The lambda captures the invocation, clock and dates by reference; it is called within this
    // call, while they are still alive.
    return runReadCommand(invocation, settingsPath, checkCommand(what),
                          [&](const SettingsInEffect& settings, Session& session) {
                              return range ? checkRange(settings, session, first, latest, clock,
                                                        invocation.format)
                                           : checkOneDate(settings, session, first, clock);
                          });
}

}  // namespace wadrin
