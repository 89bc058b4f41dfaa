/*
 * Builds the reports behind --preview and --report: a room-by-room preview of what a posting would
 * charge, and a comparison of a date's posted invoice and ledger rows with what the rules charge
 * now. previewReport and postedReport only assemble a Report from facts already read. auditPosting
 * reads the facts, judges them and previews on a session, then hands all three to postedReport. In
 * postedReport the findings must be collected before addComparedRooms runs, because each compared
 * row's note is drawn from report.findings. Each report's status is WARNING exactly when it has
 * findings, OK otherwise; the remaining functions wrap these for windows and name the commands
 * when nothing could be read.
 */
#include "app/commands/AuditCommands.h"

#include <QStringList>
#include <map>
#include <set>

#include "app/commands/CheckReports.h"
#include "app/commands/CommandOutput.h"
#include "app/commands/MonitoringPlugin.h"
#include "app/commands/ReportWords.h"
#include "posting/NightRules.h"
#include "posting/PostingCheck.h"
#include "posting/PostingPreview.h"
#include "posting/PostingWindow.h"

namespace wadrin {

namespace {

using command_output::amount;
using command_output::isoDate;
using report_words::rooms;

// Several notes about one room share one cell, separated by "; ". An empty list joins to an empty
// string, which addComparedRooms tests to skip adding a note.
QString joinedNotes(const QStringList& notes) {
    return notes.join(QStringLiteral("; "));
}

// The order of these names must match the order of the values previewRow returns, one value per
// column; changing one without the other shifts every column.
const QStringList kPreviewColumns = {
    QStringLiteral("room"),   QStringLiteral("persons"),    QStringLiteral("charged"),
    QStringLiteral("reason"), QStringLiteral("base_price"), QStringLiteral("source"),
    QStringLiteral("amount"), QStringLiteral("flag"),       QStringLiteral("note")};

// With marker times the date is already posted, so the text compares the posting with what the
// rules charge now. Without them it describes a posting that would happen at the window's opening.
// The findings part is added only when there are findings, so a clean preview ends with its total.
QString previewInShort(const PostingPreview& preview) {
    QString text = isoDate(preview.date) + QStringLiteral(": ");
    if (!preview.markerTimes.empty())
        text += QStringLiteral("already posted at %1; the rules now charge ")
                    .arg(report_words::clockTimes(preview.markerTimes));
    else
        text += QStringLiteral("a posting at %1 would charge ").arg(posting_window::opensText());
    text += QStringLiteral("%1, total %2").arg(rooms(preview.roomsCharged), amount(preview.total));
    if (!preview.findings.empty())
        text += QStringLiteral("; %1 finding(s)").arg(preview.findings.size());
    return text;
}

// Source and flag are left as empty values for rooms that are not charged, so only charged rooms
// show where their price came from. The note joins whatever report_words::notesAbout picks for
// this room from the findings already placed in the report.
std::vector<ReportValue> previewRow(const PreviewRoom& r, const std::vector<ReportFinding>& found) {
    return {ReportValue::integer(r.room),
            ReportValue::integer(r.persons),
            ReportValue::flag(r.charged),
            ReportValue::text(r.reason),
            ReportValue::amount(r.basePrice),
            r.charged ? ReportValue::text(r.source) : ReportValue(),
            ReportValue::amount(r.amount),
            r.charged ? ReportValue::integer(r.flag) : ReportValue(),
            ReportValue::text(joinedNotes(report_words::notesAbout(r.room, found)))};
}

// The order of these names must match the values comparedRow returns, one value per column.
const QStringList kReportColumns = {QStringLiteral("room"),
                                    QStringLiteral("invoice_lines"),
                                    QStringLiteral("invoice_amount"),
                                    QStringLiteral("ledger_lines"),
                                    QStringLiteral("ledger_amount"),
                                    QStringLiteral("charged_now"),
                                    QStringLiteral("persons_now"),
                                    QStringLiteral("source_now"),
                                    QStringLiteral("amount_now"),
                                    QStringLiteral("difference"),
                                    QStringLiteral("note")};

// The findings about the posted rows themselves: a room charged more than once, a line without
// its partner, a ledger debit that is not the invoice amount as the ledger rounds it.
std::vector<ReportFinding> postedRowFindings(const PostingFindings& checked) {
    using Kind = PostingProblem::Kind;
    // Only these three problem kinds concern the posted rows themselves. The other kinds that
    // PostingFindings can hold, such as those about the marker or the trace, are not reported
    // here.
    std::vector<ReportFinding> findings;
    for (const PostingProblem& p : checked.problems)
        if (p.kind == Kind::ChargedMoreThanOnce || p.kind == Kind::InvoiceWithoutLedger ||
            p.kind == Kind::LedgerWithoutInvoice)
            findings.push_back({p.room, problemText(p)});
    // The rounding comparison is made only for a room with exactly one invoice line and one ledger
    // line. Rooms with other counts are left to the problem kinds gathered above.
    for (const CheckedRoom& r : checked.rooms)
        if (r.invoiceLines == 1 && r.ledgerLines == 1 &&
            rules::ledgerDebit(r.invoiceAmount) != r.ledgerAmount)
            findings.push_back(
                {r.room, QStringLiteral("room %1: the ledger's debit %2 is not the invoice "
                                        "amount %3 as the ledger rounds it (%4)")
                             .arg(r.room)
                             .arg(amount(r.ledgerAmount), amount(r.invoiceAmount),
                                  amount(rules::ledgerDebit(r.invoiceAmount)))});
    return findings;
}

// A room posted (p), charged by the rules now (n), or both, beside each other.
std::vector<ReportValue> comparedRow(int room, const CheckedRoom* p, const PreviewRoom* n,
                                     const QStringList& notes) {
    // A room that was not posted counts as 0 posted, and a room the rules list but do not charge
    // counts as 0 now, so difference is simply now minus posted. For example, posted 45.00 and now
    // 50.00 give 5.00, and a room posted but not charged now gives minus its posted amount.
    const double postedAmount = p ? p->invoiceAmount : 0.0;
    const double nowAmount = n && n->charged ? n->amount : 0.0;
    return {ReportValue::integer(room),
            ReportValue::integer(p ? p->invoiceLines : 0),
            ReportValue::amount(postedAmount),
            ReportValue::integer(p ? p->ledgerLines : 0),
            ReportValue::amount(p ? p->ledgerAmount : 0.0),
            ReportValue::flag(n && n->charged),
            n ? ReportValue::integer(n->persons) : ReportValue(),
            n && n->charged ? ReportValue::text(n->source) : ReportValue(),
            ReportValue::amount(nowAmount),
            ReportValue::amount(nowAmount - postedAmount),
            ReportValue::text(joinedNotes(notes))};
}

// A row for every room posted or charged by the rules now; how many of them differ.
int addComparedRooms(const PostingFindings& checked, const PostingPreview& now, Report& report) {
    // Only rooms with at least one invoice or ledger line count as posted. If a room number
    // appeared twice, the later entry would replace the earlier one here.
    std::map<int, const CheckedRoom*> posted;
    for (const CheckedRoom& r : checked.rooms)
        if (r.invoiceLines + r.ledgerLines > 0) posted[r.room] = &r;
    std::map<int, const PreviewRoom*> ruled;
    // try_emplace keeps the first PreviewRoom for a room number and ignores any later one with the
    // same number.
    for (const PreviewRoom& r : now.rooms) ruled.try_emplace(r.room, &r);
    // The union gives one row for each room that was posted, listed by the rules, or both. Because
    // std::set is ordered, the rows come in ascending room number.
    std::set<int> allRooms;
    for (const auto& entry : posted) allRooms.insert(entry.first);
    for (const auto& entry : ruled) allRooms.insert(entry.first);

    int differing = 0;
    for (const int room : allRooms) {
        // count is checked before operator[] so that a missing room yields nullptr instead of
        // inserting an empty entry into the map.
        const CheckedRoom* p = posted.count(room) ? posted[room] : nullptr;
        const PreviewRoom* n = ruled.count(room) ? ruled[room] : nullptr;
        const double nowAmount = n && n->charged ? n->amount : 0.0;
        QStringList notes;
        // The doubles are compared exactly, so any inequality counts as differing. This includes a
        // room charged only now (posted 0) and a room posted but not charged now (now 0). The
        // note's wording depends on whether anything was posted for the room.
        if (nowAmount != (p ? p->invoiceAmount : 0.0)) {
            ++differing;
            notes << (p ? QStringLiteral("the rules now give %1: a price, the persons or the "
                                         "guest changed since the posting")
                              .arg(amount(nowAmount))
                        : QStringLiteral("not charged by the posting"));
        }
        // The findings from postedRowFindings about this room follow the difference note. This is
        // why postedReport must fill report.findings before calling this function.
        if (const QString found = joinedNotes(report_words::notesAbout(room, report.findings));
            !found.isEmpty())
            notes << found;
        report.rows.push_back(comparedRow(room, p, n, notes));
    }
    return differing;
}

// The posted part comes from the marker times and the checked rows, and the second part from the
// preview. Differing rooms and findings each add a part only when they are above zero.
QString postedInShort(const PostingFacts& facts, const PostingFindings& checked,
                      const PostingPreview& now, int differing, std::size_t findings) {
    QString text = isoDate(facts.date) + QStringLiteral(": ");
    text += !facts.markerTimes.empty()
                ? QStringLiteral("posted at %1, %2 charged, total %3")
                      .arg(report_words::clockTimes(facts.markerTimes),
                           rooms(checked.chargedRooms.size()), amount(checked.invoiceTotal))
                : QStringLiteral("not posted");
    text += QStringLiteral("; the rules now charge %1, total %2")
                .arg(rooms(now.roomsCharged), amount(now.total));
    if (differing > 0) text += QStringLiteral("; %1 with another amount now").arg(rooms(differing));
    if (findings > 0) text += QStringLiteral("; %1 finding(s)").arg(findings);
    return text;
}

// The trace rows the posting left: lines of the table's heading, and rows of JSON.
void addTrace(const PostingFacts& facts, Report& report) {
    // Engages the trace even when the posting left no trace rows, so the report carries an empty
    // trace rather than none.
    report.trace.emplace();
    // Posting-start rows come first, then summary rows. Comparing the pointer with
    // &facts.summaries tells which list a row came from, and only summary rows show their roomNo
    // as a count of resident rows.
    for (const auto* rows : {&facts.postingStarts, &facts.summaries})
        for (const PostingFacts::TraceRow& t : *rows) {
            report.heading << QStringLiteral("Trace: %1 at %2%3%4")
                                  .arg(t.operation, command_output::clockTime(t.time),
                                       t.computer.isEmpty() ? QString()
                                                            : QStringLiteral(" on ") + t.computer,
                                       rows == &facts.summaries
                                           ? QStringLiteral(", %1 resident rows").arg(t.roomNo)
                                           : QString());
            // A trace row keeps only operation, time and computer; the resident row count shown in
            // the heading is not part of it.
            report.trace->push_back({{QStringLiteral("operation"), ReportValue::text(t.operation)},
                                     {QStringLiteral("time"), ReportValue::time(t.time)},
                                     {QStringLiteral("computer"), ReportValue::text(t.computer)}});
        }
}

QString pluginName(bool preview) {
    return QLatin1String(preview ? monitoring_plugin::kPreviewName
                                 : monitoring_plugin::kReportName);
}

}  // namespace

ReadResult previewReport(const PostingPreview& preview) {
    // The preview is WARNING as soon as it has any finding; its rows and totals play no part in
    // the status.
    const CheckStatus status = preview.findings.empty() ? CheckStatus::Ok : CheckStatus::Warning;
    Report report;
    report.status = statusWord(status);
    // After the text come label=value figures, each followed by ";;;". In the monitoring-plugin
    // performance-data style these are empty fields after the value.
    report.statusLine =
        pluginLine(pluginName(true), status, previewInShort(preview),
                   QStringLiteral("rooms=%1;;; rooms_charged=%2;;; amount_total=%3;;; "
                                  "findings=%4;;;")
                       .arg(preview.rooms.size())
                       .arg(preview.roomsCharged)
                       .arg(amount(preview.total))
                       .arg(preview.findings.size()));
    // postedFields supplies the date and marker-time fields, and the preview's counts are appended
    // after them.
    report.summary = report_words::postedFields(preview.date, preview.markerTimes);
    report.summary.insert(
        report.summary.end(),
        {{QStringLiteral("rooms"), ReportValue::integer(qint64(preview.rooms.size()))},
         {QStringLiteral("rooms_charged"), ReportValue::integer(preview.roomsCharged)},
         {QStringLiteral("amount_total"), ReportValue::amount(preview.total)},
         {QStringLiteral("findings"), ReportValue::integer(qint64(preview.findings.size()))}});
    report.heading << QStringLiteral(
                          "Preview of the posting of %1 at %2, with the rows as they are now")
                          .arg(isoDate(preview.date), posting_window::opensText());
    report.rowsName = QStringLiteral("rooms");
    report.columns = kPreviewColumns;
    report.findingPrefix = QStringLiteral("FINDING ");
    // The findings go into the report before the rows because previewRow reads report.findings to
    // write each room's note.
    for (const PreviewFinding& f : preview.findings) report.findings.push_back({f.room, f.text});
    for (const PreviewRoom& r : preview.rooms)
        report.rows.push_back(previewRow(r, report.findings));
    report.totals = {{QStringLiteral("amount"), ReportValue::amount(preview.total)}};
    return {status, report};
}

ReadResult postedReport(const PostingFacts& facts, const PostingFindings& checked,
                        const PostingPreview& now) {
    Report report;
    // The findings come first because the status depends only on them, and addComparedRooms reads
    // them for each row's notes.
    report.findings = postedRowFindings(checked);
    const CheckStatus status = report.findings.empty() ? CheckStatus::Ok : CheckStatus::Warning;
    // The count of differing rooms is needed by the status line, its figures and the summary, so
    // it is taken once while the rows are added.
    const int differing = addComparedRooms(checked, now, report);
    const auto count = [](std::size_t n) { return ReportValue::integer(qint64(n)); };

    report.status = statusWord(status);
    report.statusLine = pluginLine(
        pluginName(false), status,
        postedInShort(facts, checked, now, differing, report.findings.size()),
        QStringLiteral("rooms=%1;;; invoice_total=%2;;; ledger_total=%3;;; amount_now_total=%4;;; "
                       "rooms_differing=%5;;; findings=%6;;;")
            .arg(checked.chargedRooms.size())
            .arg(amount(checked.invoiceTotal), amount(checked.ledgerTotal), amount(now.total))
            .arg(differing)
            .arg(report.findings.size()));
    report.summary = report_words::postedFields(facts.date, facts.markerTimes);
    report.summary.insert(
        report.summary.end(),
        {{QStringLiteral("rooms_charged"), count(checked.chargedRooms.size())},
         {QStringLiteral("invoice_total"), ReportValue::amount(checked.invoiceTotal)},
         {QStringLiteral("ledger_total"), ReportValue::amount(checked.ledgerTotal)},
         {QStringLiteral("rooms_charged_now"), ReportValue::integer(now.roomsCharged)},
         {QStringLiteral("amount_now_total"), ReportValue::amount(now.total)},
         {QStringLiteral("rooms_differing"), ReportValue::integer(differing)},
         {QStringLiteral("findings"), count(report.findings.size())}});
    report.heading << QStringLiteral(
                          "Posting of %1 from the rows written, beside what the rules "
                          "charge now")
                          .arg(isoDate(facts.date));
    // addTrace appends its heading lines after the heading just written and engages the JSON
    // trace.
    addTrace(facts, report);
    report.rowsName = QStringLiteral("rooms");
    report.columns = kReportColumns;
    report.findingPrefix = QStringLiteral("FINDING ");
    // The line totals count the raw invoice and ledger lines in facts, while the amount totals
    // come from the checked totals and the preview.
    report.totals = {{QStringLiteral("invoice_lines"), count(facts.invoiceLines.size())},
                     {QStringLiteral("invoice_amount"), ReportValue::amount(checked.invoiceTotal)},
                     {QStringLiteral("ledger_lines"), count(facts.ledgerLines.size())},
                     {QStringLiteral("ledger_amount"), ReportValue::amount(checked.ledgerTotal)},
                     {QStringLiteral("amount_now"), ReportValue::amount(now.total)}};
    return {status, report};
}

// The facts are read as a range from the date to itself, and the date's facts are taken as the
// first entry. The residents read with them feed judgePosting, and the preview is read separately
// on the same session before the report is built.
ReadResult auditPosting(Session& session, DateTimeValue date) {
    const CheckedDates checked = readPostingFacts(session, date, date);
    const PostingFacts& facts = checked.dates.front();
    const PostingFindings findings = judgePosting(facts, checked.residents);
    return postedReport(facts, findings, previewPosting(session, date));
}

// A window needs only the report, so the status from previewReport is dropped.
Report previewReportOf(const PostingPreview& preview) {
    return previewReport(preview).report;
}

// Same as auditPosting but keeps only the report; database errors propagate as they do there.
Report postingReportOf(Session& session, DateTimeValue date) {
    return auditPosting(session, date).report;
}

// Both read commands use the verb "tell"; only the flag and the plugin name tell them apart.
ReadCommand previewCommand(const QString& what) {
    return {QStringLiteral("--preview"), pluginName(true), QStringLiteral("tell"), what};
}

ReadCommand reportCommand(const QString& what) {
    return {QStringLiteral("--report"), pluginName(false), QStringLiteral("tell"), what};
}

// The flag selects which command's naming couldNotTellReport uses, so the unreadable report names
// --preview or --report together with what could not be told.
Report unreadableReport(bool preview, const QString& what, const QString& why) {
    return couldNotTellReport(preview ? previewCommand(what) : reportCommand(what), why);
}

}  // namespace wadrin
