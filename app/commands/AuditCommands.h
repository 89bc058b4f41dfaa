#pragma once

#include <QString>

#include "app/commands/ReportOutput.h"
#include "base/DateTime.h"

namespace wadrin {

class Clock;
class Session;
struct Invocation;
struct PostingPreview;

// --preview with the invocation's date (today without one): what a posting starting at 14:00:00
// on the date would charge, room by room, with the findings that need a look before it. Reads
// only. Exit codes of monitoring plugins: 0 nothing to look at, 1 findings, 3 could not tell.
int runPreview(const Invocation& invocation, const Clock& clock, const QString& settingsPath);

// --report with the invocation's date: what was posted for the date, room by room, beside what
// the rules charge now. Reads only. 0 nothing to look at, 1 the posted rows disagree with the
// rules they were written by, 3 could not tell.
int runReport(const Invocation& invocation, const QString& settingsPath);

// The reports of --preview and --report, built as the commands write them, for a window to show:
// the preview's report, and the date's posting report read on the session (raises the database's
// error). What the command reports when it cannot read them: what it could not tell (the date,
// ISO), and why.
Report previewReportOf(const PostingPreview& preview);
Report postingReportOf(Session& session, DateTimeValue date);
Report unreadableReport(bool preview, const QString& what, const QString& why);

}  // namespace wadrin
