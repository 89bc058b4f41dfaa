/*
 * Turns judged posting facts into the reports of --check: dateReport gives one date with a row per
 * room, rangeReport gives a span with a row per date, and problemText words each problem kind for
 * both. Both reports start with a monitoring-plugin summary line from summaryLine, then summary
 * fields, heading, findings, rows and totals. A range is built by folding each JudgedDate into a
 * RangeTally through addDate, which collects the worst status, per-status counts, totals, unmarked
 * dates and text lines. The summary line, figures and summary fields are then read from the tally.
 * For the table format the range is rewritten as heading lines, with its rows and findings
 * dropped.
 */
#include "app/commands/CheckReports.h"

#include <QStringList>
#include <algorithm>
#include <map>

#include "app/commands/CommandOutput.h"
#include "app/commands/MonitoringPlugin.h"
#include "app/commands/ReportWords.h"
#include "db/Connection.h"
#include "posting/PostingLock.h"
#include "posting/PostingWindow.h"

namespace wadrin {

namespace {

using command_output::amount;
using command_output::clockTime;
using command_output::isoDate;
using report_words::rooms;
using Kind = PostingProblem::Kind;

// The first line, as monitoring plugins write it: name, status, text, and after "|" the figures.
QString summaryLine(CheckStatus status, const QString& text, const QString& figures) {
    return pluginLine(QLatin1String(monitoring_plugin::kPostingName), status, text, figures);
}

// Room numbers for a line of the report: all of them up to the limit, then a count.
QString roomList(const std::vector<int>& rooms, std::size_t shownAtMost = 30) {
    // For example, 35 rooms with the default limit of 30 give the first 30 numbers joined by
    // commas, then " and 5 more". An empty list gives an empty string.
    QStringList shown;
    for (std::size_t i = 0; i < rooms.size() && i < shownAtMost; ++i)
        shown << QString::number(rooms[i]);
    QString text = shown.join(QStringLiteral(", "));
    if (rooms.size() > shownAtMost)
        text += QStringLiteral(" and %1 more").arg(rooms.size() - shownAtMost);
    return text;
}

QString roomsWith(const QString& what, const std::vector<int>& list) {
    // The summary line names at most 10 rooms for each kind, fewer than the 30 allowed in report
    // lines.
    return QStringLiteral("%1 %2 (%3)").arg(rooms(list.size()), what, roomList(list, 10));
}

// A kind of problem in a few words, with the rooms that have it.
QString kindInShort(const PostingProblem& p, const std::vector<int>& rooms) {
    // Only the kinds tied to rooms use the room list; the others take their count, time or session
    // from the problem itself. This is why findingsInShort passes the first problem of each kind.
    switch (p.kind) {
        case Kind::NotPosted:
            return QStringLiteral("not posted");
        case Kind::MarkedMoreThanOnce:
            return QStringLiteral("marked %1 times in DailyRate").arg(p.count);
        case Kind::SummedMoreThanOnce:
            return QStringLiteral("posted %1 times by the trace").arg(p.count);
        case Kind::DueNotCharged:
            return roomsWith(QStringLiteral("due not charged"), rooms);
        case Kind::ChargedMoreThanOnce:
            return roomsWith(QStringLiteral("charged more than once"), rooms);
        case Kind::InvoiceWithoutLedger:
            return roomsWith(QStringLiteral("with invoice lines without their ledger line"), rooms);
        case Kind::LedgerWithoutInvoice:
            return roomsWith(QStringLiteral("with ledger lines without their invoice line"), rooms);
        case Kind::NoPostingStart:
            return QStringLiteral("no posting-start row in the trace");
        case Kind::NoSummary:
            return QStringLiteral("no summary row in the trace");
        case Kind::PostedOutsideWindow:
            return QStringLiteral("posted outside its window, at %1").arg(clockTime(p.time));
        case Kind::StillRunning:
            return QStringLiteral("a posting is still running (session %1)").arg(p.session);
        case Kind::NotPostedYet:
            return QStringLiteral("not posted yet");
    }
    // Reached only for a Kind value outside the enumerators listed, and gives an empty text.
    return QString();
}

// What is wrong with a date, in a few words for the summary line: each kind of problem once with
// its rooms (each room once, in the order found), critical kinds first.
QString findingsInShort(const PostingFacts& facts, const PostingFindings& f) {
    // For an OK status no problems are listed. The text says either that the date is not yet due
    // or when it was first marked and how many rooms were charged.
    if (f.status() == CheckStatus::Ok) {
        if (!f.posted) return QStringLiteral("not posted yet, its posting window has not ended");
        return QStringLiteral("posted at %1, %2 charged")
            .arg(clockTime(facts.markerTimes.front()), rooms(f.chargedRooms.size()));
    }
    // roomsOf gathers each kind's rooms without repeats, in the order found. firstOfKind keeps the
    // first problem of each kind, which supplies the count, time or session. A problem with room 0
    // adds no room.
    std::map<Kind, std::vector<int>> roomsOf;
    std::vector<const PostingProblem*> firstOfKind;
    for (const PostingProblem& p : f.problems) {
        auto [it, added] = roomsOf.try_emplace(p.kind);
        if (added) firstOfKind.push_back(&p);
        if (p.room != 0 &&
            std::find(it->second.begin(), it->second.end(), p.room) == it->second.end())
            it->second.push_back(p.room);
    }
    // A stable sort on descending statusOf puts the more severe kinds first while kinds of equal
    // status keep the order they were found in. For example, DueNotCharged for room 12, then
    // NotPosted, then DueNotCharged for room 14 give two parts, with DueNotCharged listing rooms
    // 12 and 14.
    std::stable_sort(firstOfKind.begin(), firstOfKind.end(),
                     [](const PostingProblem* a, const PostingProblem* b) {
                         return statusOf(a->kind) > statusOf(b->kind);
                     });
    QStringList parts;
    for (const PostingProblem* p : firstOfKind) parts << kindInShort(*p, roomsOf[p->kind]);
    return parts.join(QStringLiteral("; "));
}

QString traceLine(const QString& what, const std::vector<PostingFacts::TraceRow>& rows,
                  bool withCount) {
    // With no rows the line says "none". Otherwise each row gives its time, its computer when one
    // is recorded and, with withCount, the resident row count, all joined by semicolons.
    if (rows.empty()) return what + QStringLiteral(": none");
    QStringList seen;
    for (const auto& row : rows) {
        QString text = QStringLiteral("at %1").arg(clockTime(row.time));
        if (!row.computer.isEmpty()) text += QStringLiteral(" on ") + row.computer;
        if (withCount) text += QStringLiteral(", %1 resident rows").arg(row.roomNo);
        seen << text;
    }
    return what + QStringLiteral(": ") + seen.join(QStringLiteral("; "));
}

QString databaseText(const ConnectionSettings& c) {
    // The port takes its own arg call because the multi-argument arg used for database and server
    // accepts only strings.
    return QStringLiteral("database %1 on %2:%3").arg(c.database, c.server).arg(c.port);
}

// The lateness of a posting: how long after the window opened its date was marked.
double secondsAfterWindowStart(const PostingFacts& facts) {
    // Only the first marker time counts. For example, a marker 90500 ms after the window opened
    // gives 90.5. Callers call this only when findings.posted is set.
    return static_cast<double>(
               posting_window::millisecondsAfterOpening(facts.markerTimes.front())) /
           1000.0;
}

QStringList dateReportHeading(const ConnectionSettings& database, const PostingFacts& facts,
                              const PostingFindings& findings) {
    QStringList lines;
    lines << QStringLiteral("Posting check of %1, %2")
                 .arg(isoDate(facts.date), databaseText(database));
    if (facts.markerTimes.empty())
        lines << QStringLiteral("DailyRate: no row, the date is not posted");
    else
        lines << QStringLiteral("DailyRate: posted, marked at ") +
                     report_words::clockTimes(facts.markerTimes);
    lines << traceLine(QStringLiteral("Posting start in the trace"), facts.postingStarts, false);
    lines << traceLine(QStringLiteral("Summary in the trace"), facts.summaries, true);
    lines << QStringLiteral("Rooms due: %1, by the resident list of now, not as of the posting")
                 .arg(findings.dueRooms.size());
    lines << QStringLiteral("Rooms charged: %1").arg(findings.chargedRooms.size());
    lines << QStringLiteral("Invoice lines: %1, total %2")
                 .arg(facts.invoiceLines.size())
                 .arg(amount(findings.invoiceTotal));
    lines << QStringLiteral("Ledger lines: %1, total %2")
                 .arg(facts.ledgerLines.size())
                 .arg(amount(findings.ledgerTotal));
    // These two lines appear only when there are such rooms; both explain charges that differ from
    // the resident list of now without counting as problems.
    if (!findings.chargedNotDueNow.empty())
        lines << QStringLiteral(
                     "Charged, but not due by the resident list of now (left or moved "
                     "since the posting; nothing to do): ") +
                     roomList(findings.chargedNotDueNow);
    if (!findings.chargedUnderAnotherRoom.empty())
        lines << QStringLiteral(
                     "Charged under the room their guest had at the posting (moved "
                     "since): ") +
                     roomList(findings.chargedUnderAnotherRoom);
    return lines;
}

QString resultLine(const PostingFindings& findings) {
    // The checks run in order: a consistent date first, then unposted dates, told apart by whether
    // the window has ended and whether the status is only a warning. A posted date that is not
    // consistent gets its problem count last.
    if (findings.consistent()) return QStringLiteral("Result: posted and consistent");
    if (!findings.posted && !findings.windowEnded)
        return QStringLiteral("Result: not posted yet, its posting window has not ended");
    if (!findings.posted && findings.status() == CheckStatus::Warning)
        return QStringLiteral("Result: not posted yet, a posting may still be under way");
    if (!findings.posted) return QStringLiteral("Result: not posted");
    return QStringLiteral("Result: %1 problem(s) found").arg(findings.problems.size());
}

// What the table of rooms says about a room in a word or two.
QString roomNote(const CheckedRoom& r, const std::vector<ReportFinding>& problems) {
    // The findings about the room come first, then the notes derived from the room's own fields.
    QStringList notes = report_words::notesAbout(r.room, problems);
    if (r.chargedAsRoom != 0)
        notes << QStringLiteral("charged as room %1, the guest moved since").arg(r.chargedAsRoom);
    // Nobody resident is noted only when lines were written for the room; an empty room with no
    // lines gets no note.
    if (!r.residentNow && r.invoiceLines + r.ledgerLines > 0)
        notes << QStringLiteral("nobody resident now");
    // removeDuplicates keeps the first of any repeated note, so the same text attached to a room
    // twice shows once.
    notes.removeDuplicates();
    return notes.join(QStringLiteral("; "));
}

// The order of these names must match the values roomRow returns, one value per column.
const QStringList kRoomColumns = {QStringLiteral("room"),
                                  QStringLiteral("resident_now"),
                                  QStringLiteral("due"),
                                  QStringLiteral("charged"),
                                  QStringLiteral("charged_as_room"),
                                  QStringLiteral("invoice_lines"),
                                  QStringLiteral("ledger_lines"),
                                  QStringLiteral("invoice_amount"),
                                  QStringLiteral("ledger_amount"),
                                  QStringLiteral("note")};

std::vector<ReportValue> roomRow(const CheckedRoom& r, const std::vector<ReportFinding>& problems) {
    return {ReportValue::integer(r.room),
            ReportValue::flag(r.residentNow),
            ReportValue::flag(r.due),
            ReportValue::flag(r.charged),
            r.chargedAsRoom != 0 ? ReportValue::integer(r.chargedAsRoom) : ReportValue(),
            ReportValue::integer(r.invoiceLines),
            ReportValue::integer(r.ledgerLines),
            ReportValue::amount(r.invoiceAmount),
            ReportValue::amount(r.ledgerAmount),
            ReportValue::text(roomNote(r, problems))};
}

QString dateFigures(const PostingFacts& facts, const PostingFindings& findings) {
    // %2 is used twice, so rooms_charged and rooms carry the same number. For example, 40 due, 39
    // charged and 1 problem give "rooms_due=40 rooms_charged=39 problems=1 rooms=39;;;", then the
    // invoice total.
    QString figures = QStringLiteral(
                          "rooms_due=%1 rooms_charged=%2 problems=%3 rooms=%2;;; "
                          "invoice_total=%4;;;")
                          .arg(findings.dueRooms.size())
                          .arg(findings.chargedRooms.size())
                          .arg(findings.problems.size())
                          .arg(amount(findings.invoiceTotal));
    // Lateness is added only for a posted date, with three decimals and the unit s.
    if (findings.posted)
        figures += QStringLiteral(" seconds_after_window_start=%1s;;;")
                       .arg(QString::number(secondsAfterWindowStart(facts), 'f', 3));
    return figures;
}

std::vector<ReportField> dateSummary(const PostingFacts& facts, const PostingFindings& findings) {
    std::vector<ReportField> summary = report_words::postedFields(facts.date, facts.markerTimes);
    const auto count = [](std::size_t n) { return ReportValue::integer(qint64(n)); };
    summary.insert(
        summary.end(),
        {{QStringLiteral("seconds_after_window_start"),
          findings.posted ? ReportValue::seconds(secondsAfterWindowStart(facts)) : ReportValue()},
         {QStringLiteral("window_ended"), ReportValue::flag(findings.windowEnded)},
         {QStringLiteral("rooms_due"), count(findings.dueRooms.size())},
         {QStringLiteral("rooms_charged"), count(findings.chargedRooms.size())},
         {QStringLiteral("invoice_lines"), count(facts.invoiceLines.size())},
         {QStringLiteral("invoice_total"), ReportValue::amount(findings.invoiceTotal)},
         {QStringLiteral("ledger_lines"), count(facts.ledgerLines.size())},
         {QStringLiteral("ledger_total"), ReportValue::amount(findings.ledgerTotal)},
         {QStringLiteral("problems"), count(findings.problems.size())}});
    return summary;
}

std::vector<ReportField> dateTotals(const PostingFacts& facts, const PostingFindings& findings) {
    return {
        {QStringLiteral("invoice_lines"), ReportValue::integer(qint64(facts.invoiceLines.size()))},
        {QStringLiteral("ledger_lines"), ReportValue::integer(qint64(facts.ledgerLines.size()))},
        {QStringLiteral("invoice_amount"), ReportValue::amount(findings.invoiceTotal)},
        {QStringLiteral("ledger_amount"), ReportValue::amount(findings.ledgerTotal)}};
}

// The order of these names must match the values addDate pushes for each date.
const QStringList kDateColumns = {QStringLiteral("date"),          QStringLiteral("status"),
                                  QStringLiteral("posted"),        QStringLiteral("posted_at"),
                                  QStringLiteral("rooms_due"),     QStringLiteral("rooms_charged"),
                                  QStringLiteral("invoice_total"), QStringLiteral("ledger_total"),
                                  QStringLiteral("problems"),      QStringLiteral("note")};

// The dates of a range added up, and what a table says of each.
struct RangeTally {
    // Starts at Ok and only rises, through std::max in addDate. This relies on CheckStatus values
    // comparing in order of severity.
    CheckStatus worst = CheckStatus::Ok;
    // rangeReport seeds Ok, Warning and Critical with 0, so the at() calls in rangeFigures and
    // rangeSummary find every key. Without the seeding, a range with no date of some status would
    // throw std::out_of_range.
    std::map<CheckStatus, int> datesWith;
    // Dates with no marker time at all; their count is reported as dates_not_posted.
    std::vector<DateTimeValue> unmarked;
    // The sums of the dates' invoice and ledger totals, used for the range's figures, summary and
    // totals.
    double invoiceTotal = 0.0;
    double ledgerTotal = 0.0;
    QStringList needALook;  // "date in short" of each date that is not OK
    QStringList lines;      // a line a date, its problems under it
};

// A date of the range: its row and its problems in the report, its share of the tally.
void addDate(const JudgedDate& date, Report& report, RangeTally& tally) {
    const PostingFacts& facts = date.facts;
    const PostingFindings& f = date.findings;
    const CheckStatus status = f.status();
    tally.worst = std::max(tally.worst, status);
    ++tally.datesWith[status];
    tally.invoiceTotal += f.invoiceTotal;
    tally.ledgerTotal += f.ledgerTotal;
    // Whether a date counts as unmarked is decided by its marker times, not by findings.posted.
    if (facts.markerTimes.empty()) tally.unmarked.push_back(facts.date);
    const QString inShort = findingsInShort(facts, f);
    report.rows.push_back({ReportValue::date(facts.date), ReportValue::text(statusWord(status)),
                           ReportValue::flag(f.posted),
                           f.posted ? ReportValue::time(facts.markerTimes.front()) : ReportValue(),
                           ReportValue::integer(qint64(f.dueRooms.size())),
                           ReportValue::integer(qint64(f.chargedRooms.size())),
                           ReportValue::amount(f.invoiceTotal), ReportValue::amount(f.ledgerTotal),
                           ReportValue::integer(qint64(f.problems.size())),
                           ReportValue::text(inShort)});
    // Each finding is prefixed with its ISO date so that the range's findings remain
    // distinguishable by date.
    for (const PostingProblem& p : f.problems)
        report.findings.push_back(
            {p.room, isoDate(facts.date) + QStringLiteral(" ") + problemText(p)});
    tally.lines
        << QStringLiteral("%1 %2: %3").arg(isoDate(facts.date), statusWord(status), inShort);
    // An OK date adds only its one line. Other dates also join needALook and get each problem
    // listed under their line, indented by two spaces.
    if (status == CheckStatus::Ok) return;
    tally.needALook << isoDate(facts.date) + QLatin1Char(' ') + inShort;
    for (const PostingProblem& p : f.problems)
        tally.lines << QStringLiteral("  PROBLEM ") + problemText(p);
}

// For example, 30 dates of which 7 need a look name the first 5 and end with "; and 2 more". With
// none needing a look, only the date count is given.
QString rangeInShort(DateTimeValue first, DateTimeValue last, int dates, const RangeTally& tally) {
    QString text = QStringLiteral("%1 to %2: ").arg(isoDate(first), isoDate(last));
    if (tally.needALook.isEmpty())
        return text + QStringLiteral("%1 dates posted and consistent").arg(dates);
    constexpr qsizetype kNamed = 5;
    text += QStringLiteral("%1 of %2 dates need a look: ").arg(tally.needALook.size()).arg(dates) +
            tally.needALook.mid(0, kNamed).join(QStringLiteral("; "));
    if (tally.needALook.size() > kNamed)
        text += QStringLiteral("; and %1 more").arg(tally.needALook.size() - kNamed);
    return text;
}

QString rangeFigures(int dates, const RangeTally& tally) {
    return QStringLiteral(
               "dates=%1 dates_ok=%2 dates_warning=%3 dates_critical=%4 "
               "dates_not_posted=%5 invoice_total=%6;;;")
        .arg(dates)
        .arg(tally.datesWith.at(CheckStatus::Ok))
        .arg(tally.datesWith.at(CheckStatus::Warning))
        .arg(tally.datesWith.at(CheckStatus::Critical))
        .arg(tally.unmarked.size())
        .arg(amount(tally.invoiceTotal));
}

std::vector<ReportField> rangeSummary(DateTimeValue first, DateTimeValue last, int dates,
                                      const RangeTally& tally) {
    const auto datesWith = [&](CheckStatus s) {
        return ReportValue::integer(tally.datesWith.at(s));
    };
    return {
        {QStringLiteral("first_date"), ReportValue::date(first)},
        {QStringLiteral("last_date"), ReportValue::date(last)},
        {QStringLiteral("dates"), ReportValue::integer(dates)},
        {QStringLiteral("dates_ok"), datesWith(CheckStatus::Ok)},
        {QStringLiteral("dates_warning"), datesWith(CheckStatus::Warning)},
        {QStringLiteral("dates_critical"), datesWith(CheckStatus::Critical)},
        {QStringLiteral("dates_not_posted"), ReportValue::integer(qint64(tally.unmarked.size()))},
        {QStringLiteral("invoice_total"), ReportValue::amount(tally.invoiceTotal)},
        {QStringLiteral("ledger_total"), ReportValue::amount(tally.ledgerTotal)}};
}

// For a person a line a date, each with its problems under it, reads better than columns.
void asLinesForAPerson(Report& report, const ConnectionSettings& database, DateTimeValue first,
                       DateTimeValue last, const RangeTally& tally) {
    // For the table format the heading takes over the rows' content: a line for each date from
    // tally.lines, then the dates without a marker, or "none".
    report.heading << QStringLiteral(
                          "Posting check of %1 to %2, %3; rooms due by the resident list of now, "
                          "not as of each posting")
                          .arg(isoDate(first), isoDate(last), databaseText(database));
    report.heading += tally.lines;
    QStringList missed;
    for (DateTimeValue d : tally.unmarked) missed << isoDate(d);
    report.heading << QStringLiteral("Dates without a marker: ") +
                          (missed.isEmpty() ? QStringLiteral("none")
                                            : missed.join(QStringLiteral(", ")));
    // The rows and findings are cleared because the lines just added already say the same thing.
    report.rows.clear();
    report.findings.clear();
}

// Shared by the two missing-partner kinds, with line and partner swapped. The line count, PF and
// invoice number come from the problem.
QString lineWithoutPartner(const PostingProblem& p, const QString& line, const QString& partner) {
    return QStringLiteral("room %1: %2 %3 line(s) without their %4 line (PF %5, invoice %6)")
        .arg(p.room)
        .arg(p.count)
        .arg(line, partner)
        .arg(p.pf)
        .arg(p.invoiceNo);
}

}  // namespace

ReadResult dateReport(const ConnectionSettings& database, const PostingFacts& facts,
                      const PostingFindings& findings) {
    const CheckStatus status = findings.status();
    Report report;
    report.status = statusWord(status);
    report.statusLine = summaryLine(
        status, isoDate(facts.date) + QStringLiteral(": ") + findingsInShort(facts, findings),
        dateFigures(facts, findings));
    report.summary = dateSummary(facts, findings);
    report.heading = dateReportHeading(database, facts, findings);
    report.findingPrefix = QStringLiteral("PROBLEM ");
    // The findings are filled before the rows because roomRow reads them for each room's note.
    for (const PostingProblem& p : findings.problems)
        report.findings.push_back({p.room, problemText(p)});
    report.rowsName = QStringLiteral("rooms");
    report.columns = kRoomColumns;
    for (const CheckedRoom& r : findings.rooms) report.rows.push_back(roomRow(r, report.findings));
    report.totals = dateTotals(facts, findings);
    report.closing << resultLine(findings);
    return {status, report};
}

ReadResult rangeReport(const ConnectionSettings& database, DateTimeValue first, DateTimeValue last,
                       const std::vector<JudgedDate>& dates, ReportFormat format) {
    Report report;
    report.rowsName = QStringLiteral("dates");
    report.columns = kDateColumns;
    report.findingPrefix = QStringLiteral("PROBLEM ");
    RangeTally tally;
    // Seeded with zero so that every status has a count even when no date has it; see
    // RangeTally::datesWith.
    for (CheckStatus s : {CheckStatus::Ok, CheckStatus::Warning, CheckStatus::Critical})
        tally.datesWith[s] = 0;
    for (const JudgedDate& date : dates) addDate(date, report, tally);

    const int count = static_cast<int>(dates.size());
    report.status = statusWord(tally.worst);
    report.statusLine = summaryLine(tally.worst, rangeInShort(first, last, count, tally),
                                    rangeFigures(count, tally));
    report.summary = rangeSummary(first, last, count, tally);
    report.totals = {{QStringLiteral("invoice_total"), ReportValue::amount(tally.invoiceTotal)},
                     {QStringLiteral("ledger_total"), ReportValue::amount(tally.ledgerTotal)}};
    // Only the table format is rewritten as lines; other formats keep the per-date rows and
    // findings.
    if (format == ReportFormat::Table) asLinesForAPerson(report, database, first, last, tally);
    return {tally.worst, report};
}

QString problemText(const PostingProblem& p) {
    // The room prefix is built for each kind but appended only for DueNotCharged and
    // ChargedMoreThanOnce; lineWithoutPartner writes its own.
    const QString room = QStringLiteral("room %1: ").arg(p.room);
    switch (p.kind) {
        case Kind::NotPosted:
            return QStringLiteral("the date is not posted: DailyRate has no row for it");
        case Kind::MarkedMoreThanOnce:
            return QStringLiteral("DailyRate has %1 rows for the date").arg(p.count);
        case Kind::NoPostingStart:
            return QStringLiteral("the trace has no posting-start row for the date");
        case Kind::NoSummary:
            return QStringLiteral(
                "the trace has no summary row for the date: the posting did "
                "not finish");
        case Kind::SummedMoreThanOnce:
            return QStringLiteral(
                       "the trace has %1 summary rows for the date: it was posted "
                       "more than once")
                .arg(p.count);
        case Kind::DueNotCharged:
            return room + QStringLiteral("rent due, not charged");
        case Kind::ChargedMoreThanOnce:
            return room +
                   QStringLiteral("charged more than once (%1 invoice lines, %2 ledger lines)")
                       .arg(p.count)
                       .arg(p.otherCount);
        case Kind::InvoiceWithoutLedger:
            return lineWithoutPartner(p, QStringLiteral("invoice"), QStringLiteral("ledger"));
        case Kind::LedgerWithoutInvoice:
            return lineWithoutPartner(p, QStringLiteral("ledger"), QStringLiteral("invoice"));
        case Kind::PostedOutsideWindow:
            return QStringLiteral("the date was marked at %1, outside the posting window %2")
                .arg(clockTime(p.time), posting_window::spanText());
        case Kind::StillRunning:
            return QStringLiteral(
                       "the date is not posted yet, but a posting is still running: session %1 "
                       "holds the posting lock; check again once it has ended")
                .arg(p.session);
        case Kind::NotPostedYet:
            return QStringLiteral(
                       "the date is not posted yet: on a cluster a posting on another node may "
                       "still commit until %1 s after the window's end; check again then")
                .arg(kPostingIdleLimit.count());
    }
    // Reached only for a Kind value outside the enumerators listed, and gives an empty text.
    return QString();
}

}  // namespace wadrin
