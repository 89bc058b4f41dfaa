#pragma once

#include <QString>

#include "app/commands/ReadCommand.h"
#include "app/commands/ReportOutput.h"
#include "base/DateTime.h"

namespace wadrin {

class Session;
struct PostingFacts;
struct PostingFindings;
struct PostingPreview;

// The reports of --preview and --report, for the commands and the auditor's windows.

// What a posting at the window's opening would charge, room by room, with the findings that need
// a look before it: OK without findings, WARNING with. Reads and writes nothing.
ReadResult previewReport(const PostingPreview& preview);

// What was posted for a date beside what the rules charge now: WARNING when the posted rows
// disagree with the rules they were written by (a room charged more than once, a line without its
// partner, a ledger debit that is not the invoice amount as the ledger rounds it), OK otherwise.
// Reads and writes nothing.
ReadResult postedReport(const PostingFacts& facts, const PostingFindings& checked,
                        const PostingPreview& now);

// Reads the date's posting and what the rules charge now on the session, and reports them as
// postedReport does; raises the database's error.
ReadResult auditPosting(Session& session, DateTimeValue date);

// For a window: the preview's report, and the date's posting report read on the session (raises
// the database's error). What the command reports when it cannot read them: what it could not
// tell (the date, ISO), and why.
Report previewReportOf(const PostingPreview& preview);
Report postingReportOf(Session& session, DateTimeValue date);
Report unreadableReport(bool preview, const QString& what, const QString& why);

// How --preview and --report name themselves when they cannot tell what (the date, ISO).
ReadCommand previewCommand(const QString& what);
ReadCommand reportCommand(const QString& what);

}  // namespace wadrin
