#include "app/commands/CheckCommand.h"

#include <QStringList>
#include <algorithm>
#include <cstdio>
#include <map>

#include "app/commands/CommandDeadline.h"
#include "app/commands/CommandLine.h"
#include "app/commands/CommandOutput.h"
#include "app/commands/ReportOutput.h"
#include "app/settings/SettingsInEffect.h"
#include "app/systemlog/SystemLog.h"
#include "base/Clock.h"
#include "db/Errors.h"
#include "db/Session.h"
#include "posting/PostingCheck.h"
#include "posting/PostingLock.h"
#include "posting/PostingWindow.h"

namespace wadrin {

namespace {

using command_output::amount;
using command_output::clockTime;
using command_output::isoDate;
using Kind = PostingProblem::Kind;

const QString kPluginName = QStringLiteral("WADRIN POSTING");

// The first line, as monitoring plugins write it: name, status, text, and after "|" the figures.
QString summaryLine(CheckStatus status, const QString& text, const QString& figures) {
    return pluginLine(kPluginName, status, text, figures);
}

// Room numbers for a line of the report: all of them up to the limit, then a count.
QString roomList(const std::vector<int>& rooms, std::size_t shownAtMost = 30) {
    QStringList shown;
    for (std::size_t i = 0; i < rooms.size() && i < shownAtMost; ++i)
        shown << QString::number(rooms[i]);
    QString text = shown.join(QStringLiteral(", "));
    if (rooms.size() > shownAtMost)
        text += QStringLiteral(" and %1 more").arg(rooms.size() - shownAtMost);
    return text;
}

QString rooms(std::size_t count) {
    return count == 1 ? QStringLiteral("1 room") : QStringLiteral("%1 rooms").arg(count);
}

QString roomsWith(const QString& what, const std::vector<int>& list) {
    return QStringLiteral("%1 %2 (%3)").arg(rooms(list.size()), what, roomList(list, 10));
}

// What is wrong with a date, in a few words for the summary line: critical findings first.
QString findingsInShort(const PostingFacts& facts, const PostingFindings& f) {
    if (f.status() == CheckStatus::Ok) {
        if (!f.posted) return QStringLiteral("not posted yet, its posting window has not ended");
        return QStringLiteral("posted at %1, %2 charged")
            .arg(clockTime(facts.markerTimes.front()), rooms(f.chargedRooms.size()));
    }
    // The rooms of each kind of problem, in the order found, each room once.
    std::map<Kind, std::vector<int>> roomsOf;
    std::vector<const PostingProblem*> firstOfKind;
    for (const PostingProblem& p : f.problems) {
        auto [it, added] = roomsOf.try_emplace(p.kind);
        if (added) firstOfKind.push_back(&p);
        if (p.room != 0 &&
            std::find(it->second.begin(), it->second.end(), p.room) == it->second.end())
            it->second.push_back(p.room);
    }
    std::stable_sort(firstOfKind.begin(), firstOfKind.end(),
                     [](const PostingProblem* a, const PostingProblem* b) {
                         return statusOf(a->kind) > statusOf(b->kind);
                     });
    QStringList parts;
    for (const PostingProblem* p : firstOfKind) {
        const std::vector<int>& list = roomsOf[p->kind];
        switch (p->kind) {
            case Kind::NotPosted:
                parts << QStringLiteral("not posted");
                break;
            case Kind::MarkedMoreThanOnce:
                parts << QStringLiteral("marked %1 times in DailyRate").arg(p->count);
                break;
            case Kind::SummedMoreThanOnce:
                parts << QStringLiteral("posted %1 times by the trace").arg(p->count);
                break;
            case Kind::DueNotCharged:
                parts << roomsWith(QStringLiteral("due not charged"), list);
                break;
            case Kind::ChargedMoreThanOnce:
                parts << roomsWith(QStringLiteral("charged more than once"), list);
                break;
            case Kind::InvoiceWithoutLedger:
                parts << roomsWith(QStringLiteral("with invoice lines without their ledger line"),
                                   list);
                break;
            case Kind::LedgerWithoutInvoice:
                parts << roomsWith(QStringLiteral("with ledger lines without their invoice line"),
                                   list);
                break;
            case Kind::NoPostingStart:
                parts << QStringLiteral("no posting-start row in the trace");
                break;
            case Kind::NoSummary:
                parts << QStringLiteral("no summary row in the trace");
                break;
            case Kind::PostedOutsideWindow:
                parts << QStringLiteral("posted outside its window, at %1").arg(clockTime(p->time));
                break;
            case Kind::StillRunning:
                parts << QStringLiteral("a posting is still running (session %1)").arg(p->session);
                break;
            case Kind::NotPostedYet:
                parts << QStringLiteral("not posted yet");
                break;
        }
    }
    return parts.join(QStringLiteral("; "));
}

QString traceLine(const QString& what, const std::vector<PostingFacts::TraceRow>& rows,
                  bool withCount) {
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

QString databaseText(const SettingsInEffect& settings) {
    const ConnectionSettings& c = settings.connection;
    return QStringLiteral("database %1 on %2:%3").arg(c.database, c.server).arg(c.port);
}

// The lateness of a posting: how long after the window opened its date was marked.
double secondsAfterWindowStart(const PostingFacts& facts) {
    return static_cast<double>(
               posting_window::millisecondsAfterOpening(facts.markerTimes.front())) /
           1000.0;
}

QStringList dateReportHeading(const SettingsInEffect& settings, const PostingFacts& facts,
                              const PostingFindings& findings) {
    QStringList lines;
    lines << QStringLiteral("Posting check of %1, %2")
                 .arg(isoDate(facts.date), databaseText(settings));
    if (facts.markerTimes.empty()) {
        lines << QStringLiteral("DailyRate: no row, the date is not posted");
    } else {
        QStringList times;
        for (DateTimeValue t : facts.markerTimes) times << clockTime(t);
        lines << QStringLiteral("DailyRate: posted, marked at ") + times.join(QStringLiteral(", "));
    }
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
    if (findings.consistent()) return QStringLiteral("Result: posted and consistent");
    if (!findings.posted && !findings.windowEnded)
        return QStringLiteral("Result: not posted yet, its posting window has not ended");
    if (!findings.posted && findings.status() == CheckStatus::Warning)
        return QStringLiteral("Result: not posted yet, a posting may still be under way");
    if (!findings.posted) return QStringLiteral("Result: not posted");
    return QStringLiteral("Result: %1 problem(s) found").arg(findings.problems.size());
}

// What the table of rooms says about a room in a word or two.
QString roomNote(const CheckedRoom& r, const std::vector<PostingProblem>& problems) {
    QStringList notes;
    for (const PostingProblem& p : problems)
        if (p.room == r.room) {
            const QString text = problemText(p);
            notes << text.mid(text.indexOf(QStringLiteral(": ")) + 2);
        }
    if (r.chargedAsRoom != 0)
        notes << QStringLiteral("charged as room %1, the guest moved since").arg(r.chargedAsRoom);
    if (!r.residentNow && r.invoiceLines + r.ledgerLines > 0)
        notes << QStringLiteral("nobody resident now");
    notes.removeDuplicates();
    return notes.join(QStringLiteral("; "));
}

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

// A report with the status it gives the monitoring system.
struct Checked {
    CheckStatus status = CheckStatus::Unknown;
    Report report;
};

Checked dateReport(const SettingsInEffect& settings, const PostingFacts& facts,
                   const PostingFindings& findings) {
    const CheckStatus status = findings.status();
    QString figures = QStringLiteral(
                          "rooms_due=%1 rooms_charged=%2 problems=%3 rooms=%2;;; "
                          "invoice_total=%4;;;")
                          .arg(findings.dueRooms.size())
                          .arg(findings.chargedRooms.size())
                          .arg(findings.problems.size())
                          .arg(amount(findings.invoiceTotal));
    if (findings.posted)
        figures += QStringLiteral(" seconds_after_window_start=%1s;;;")
                       .arg(QString::number(secondsAfterWindowStart(facts), 'f', 3));

    Report report;
    report.status = statusWord(status);
    report.statusLine = summaryLine(
        status, isoDate(facts.date) + QStringLiteral(": ") + findingsInShort(facts, findings),
        figures);
    report.summary = {
        {QStringLiteral("date"), ReportValue::date(facts.date)},
        {QStringLiteral("posted"), ReportValue::flag(findings.posted)},
        {QStringLiteral("posted_at"),
         findings.posted ? ReportValue::time(facts.markerTimes.front()) : ReportValue()},
        {QStringLiteral("seconds_after_window_start"),
         findings.posted ? ReportValue::seconds(secondsAfterWindowStart(facts)) : ReportValue()},
        {QStringLiteral("window_ended"), ReportValue::flag(findings.windowEnded)},
        {QStringLiteral("rooms_due"), ReportValue::integer(qint64(findings.dueRooms.size()))},
        {QStringLiteral("rooms_charged"),
         ReportValue::integer(qint64(findings.chargedRooms.size()))},
        {QStringLiteral("invoice_lines"), ReportValue::integer(qint64(facts.invoiceLines.size()))},
        {QStringLiteral("invoice_total"), ReportValue::amount(findings.invoiceTotal)},
        {QStringLiteral("ledger_lines"), ReportValue::integer(qint64(facts.ledgerLines.size()))},
        {QStringLiteral("ledger_total"), ReportValue::amount(findings.ledgerTotal)},
        {QStringLiteral("problems"), ReportValue::integer(qint64(findings.problems.size()))},
    };
    report.heading = dateReportHeading(settings, facts, findings);
    report.rowsName = QStringLiteral("rooms");
    report.columns = kRoomColumns;
    for (const CheckedRoom& r : findings.rooms)
        report.rows.push_back(
            {ReportValue::integer(r.room), ReportValue::flag(r.residentNow),
             ReportValue::flag(r.due), ReportValue::flag(r.charged),
             r.chargedAsRoom != 0 ? ReportValue::integer(r.chargedAsRoom) : ReportValue(),
             ReportValue::integer(r.invoiceLines), ReportValue::integer(r.ledgerLines),
             ReportValue::amount(r.invoiceAmount), ReportValue::amount(r.ledgerAmount),
             ReportValue::text(roomNote(r, findings.problems))});
    report.totals = {
        {QStringLiteral("invoice_lines"), ReportValue::integer(qint64(facts.invoiceLines.size()))},
        {QStringLiteral("ledger_lines"), ReportValue::integer(qint64(facts.ledgerLines.size()))},
        {QStringLiteral("invoice_amount"), ReportValue::amount(findings.invoiceTotal)},
        {QStringLiteral("ledger_amount"), ReportValue::amount(findings.ledgerTotal)}};
    report.findingPrefix = QStringLiteral("PROBLEM ");
    for (const PostingProblem& p : findings.problems)
        report.findings.push_back({p.room, problemText(p)});
    report.closing << resultLine(findings);
    return {status, report};
}

// A posting of an unposted date that may still be under way now.
PostingUnderWay underWayIfUnposted(Session& session, const PostingFacts& facts,
                                   const Clock& clock) {
    if (!facts.markerTimes.empty()) return {};
    return readPostingUnderWay(session, facts.date, clock.now());
}

Checked checkOneDate(const SettingsInEffect& settings, Session& session, DateTimeValue date,
                     const Clock& clock) {
    const CheckedDates checked = readPostingFacts(session, date, date);
    const PostingFacts& facts = checked.dates.front();
    return dateReport(settings, facts,
                      judgePosting(facts, checked.residents, date <= latestDueDate(clock),
                                   underWayIfUnposted(session, facts, clock)));
}

const QStringList kDateColumns = {QStringLiteral("date"),          QStringLiteral("status"),
                                  QStringLiteral("posted"),        QStringLiteral("posted_at"),
                                  QStringLiteral("rooms_due"),     QStringLiteral("rooms_charged"),
                                  QStringLiteral("invoice_total"), QStringLiteral("ledger_total"),
                                  QStringLiteral("problems"),      QStringLiteral("note")};

// Every date of the range in one read: a line for each date with its problems under it, the
// dates that need a look in the summary line.
Checked checkRange(const SettingsInEffect& settings, Session& session, DateTimeValue first,
                   DateTimeValue last, const Clock& clock, ReportFormat format) {
    const CheckedDates checked = readPostingFacts(session, first, last);
    Report report;
    report.rowsName = QStringLiteral("dates");
    report.columns = kDateColumns;
    report.findingPrefix = QStringLiteral("PROBLEM ");
    CheckStatus worst = CheckStatus::Ok;
    std::map<CheckStatus, int> datesWith;
    QStringList lines;
    QStringList needALook;
    std::vector<DateTimeValue> unmarked;
    double invoiceTotal = 0.0;
    double ledgerTotal = 0.0;
    for (const PostingFacts& facts : checked.dates) {
        const PostingFindings f =
            judgePosting(facts, checked.residents, true, underWayIfUnposted(session, facts, clock));
        const CheckStatus status = f.status();
        worst = std::max(worst, status);
        ++datesWith[status];
        invoiceTotal += f.invoiceTotal;
        ledgerTotal += f.ledgerTotal;
        if (facts.markerTimes.empty()) unmarked.push_back(facts.date);
        const QString inShort = findingsInShort(facts, f);
        report.rows.push_back(
            {ReportValue::date(facts.date), ReportValue::text(statusWord(status)),
             ReportValue::flag(f.posted),
             f.posted ? ReportValue::time(facts.markerTimes.front()) : ReportValue(),
             ReportValue::integer(qint64(f.dueRooms.size())),
             ReportValue::integer(qint64(f.chargedRooms.size())),
             ReportValue::amount(f.invoiceTotal), ReportValue::amount(f.ledgerTotal),
             ReportValue::integer(qint64(f.problems.size())), ReportValue::text(inShort)});
        for (const PostingProblem& p : f.problems)
            report.findings.push_back(
                {p.room, isoDate(facts.date) + QStringLiteral(" ") + problemText(p)});
        lines << QStringLiteral("%1 %2: %3").arg(isoDate(facts.date), statusWord(status), inShort);
        if (status == CheckStatus::Ok) continue;
        needALook << isoDate(facts.date) + QLatin1Char(' ') + inShort;
        for (const PostingProblem& p : f.problems)
            lines << QStringLiteral("  PROBLEM ") + problemText(p);
    }

    const int dates = static_cast<int>(checked.dates.size());
    QString text = QStringLiteral("%1 to %2: ").arg(isoDate(first), isoDate(last));
    if (needALook.isEmpty()) {
        text += QStringLiteral("%1 dates posted and consistent").arg(dates);
    } else {
        constexpr qsizetype kNamed = 5;
        text += QStringLiteral("%1 of %2 dates need a look: ").arg(needALook.size()).arg(dates) +
                needALook.mid(0, kNamed).join(QStringLiteral("; "));
        if (needALook.size() > kNamed)
            text += QStringLiteral("; and %1 more").arg(needALook.size() - kNamed);
    }
    report.status = statusWord(worst);
    report.statusLine =
        summaryLine(worst, text,
                    QStringLiteral("dates=%1 dates_ok=%2 dates_warning=%3 dates_critical=%4 "
                                   "dates_not_posted=%5 invoice_total=%6;;;")
                        .arg(dates)
                        .arg(datesWith[CheckStatus::Ok])
                        .arg(datesWith[CheckStatus::Warning])
                        .arg(datesWith[CheckStatus::Critical])
                        .arg(unmarked.size())
                        .arg(amount(invoiceTotal)));
    report.summary = {
        {QStringLiteral("first_date"), ReportValue::date(first)},
        {QStringLiteral("last_date"), ReportValue::date(last)},
        {QStringLiteral("dates"), ReportValue::integer(dates)},
        {QStringLiteral("dates_ok"), ReportValue::integer(datesWith[CheckStatus::Ok])},
        {QStringLiteral("dates_warning"), ReportValue::integer(datesWith[CheckStatus::Warning])},
        {QStringLiteral("dates_critical"), ReportValue::integer(datesWith[CheckStatus::Critical])},
        {QStringLiteral("dates_not_posted"), ReportValue::integer(qint64(unmarked.size()))},
        {QStringLiteral("invoice_total"), ReportValue::amount(invoiceTotal)},
        {QStringLiteral("ledger_total"), ReportValue::amount(ledgerTotal)}};
    report.totals = {{QStringLiteral("invoice_total"), ReportValue::amount(invoiceTotal)},
                     {QStringLiteral("ledger_total"), ReportValue::amount(ledgerTotal)}};
    if (format != ReportFormat::Table) return {worst, report};

    // For a person a line a date, each with its problems under it, reads better than columns.
    report.heading << QStringLiteral(
                          "Posting check of %1 to %2, %3; rooms due by the resident list of now, "
                          "not as of each posting")
                          .arg(isoDate(first), isoDate(last), databaseText(settings));
    report.heading += lines;
    QStringList missed;
    for (DateTimeValue d : unmarked) missed << isoDate(d);
    report.heading << QStringLiteral("Dates without a marker: ") +
                          (missed.isEmpty() ? QStringLiteral("none")
                                            : missed.join(QStringLiteral(", ")));
    report.rows.clear();
    report.findings.clear();
    return {worst, report};
}

// Could not check: the summary line says so for the monitoring system (in JSON, the status and
// the error), standard error and the system log for the administrator.
Report couldNotCheck(const QString& what, const QString& why) {
    Report report;
    report.status = statusWord(CheckStatus::Unknown);
    report.statusLine = summaryLine(
        CheckStatus::Unknown, QStringLiteral("could not check %1: %2").arg(what, why), QString());
    report.summary = {{QStringLiteral("error"), ReportValue::text(why)}};
    report.rowsName = QStringLiteral("rooms");
    return report;
}

QString couldNotCheckMessage(const QString& what, const QString& why) {
    return QStringLiteral("--check of %1 could not check: %2").arg(what, why);
}

void write(const Report& report, ReportFormat format) {
    const QString text = formatReport(report, format);
    std::fputs(text.toLocal8Bit().constData(), stdout);
    std::fflush(stdout);
}

}  // namespace

QString statusWord(CheckStatus status) {
    switch (status) {
        case CheckStatus::Ok:
            return QStringLiteral("OK");
        case CheckStatus::Warning:
            return QStringLiteral("WARNING");
        case CheckStatus::Critical:
            return QStringLiteral("CRITICAL");
        case CheckStatus::Unknown:
            break;
    }
    return QStringLiteral("UNKNOWN");
}

QString pluginLine(const QString& name, CheckStatus status, const QString& text,
                   const QString& figures) {
    QString line = name + QLatin1Char(' ') + statusWord(status) + QStringLiteral(" - ") + text;
    if (!figures.isEmpty()) line += QStringLiteral(" | ") + figures;
    return line;
}

DateTimeValue latestDueDate(const Clock& clock) {
    return posting_window::isOver(clock.time()) ? clock.date() : clock.date() - 1;
}

int runCheck(const Invocation& invocation, const Clock& clock, const QString& settingsPath) {
    const DateTimeValue latest = latestDueDate(clock);
    const bool range = invocation.since.isValid();
    const DateTimeValue first = range ? datetime::fromQDate(invocation.since)
                                : invocation.checkDate.isValid()
                                    ? datetime::fromQDate(invocation.checkDate)
                                    : latest;
    const QString what =
        range ? QStringLiteral("%1 to %2").arg(isoDate(first), isoDate(latest)) : isoDate(first);
    const ReportFormat format = invocation.format;
    if (range && first > latest) {
        const QString error =
            QStringLiteral(
                "--since %1 is after %2, the latest date whose posting window has ended.")
                .arg(isoDate(first), isoDate(latest));
        Report report = couldNotCheck(what, error);
        report.statusLine = summaryLine(CheckStatus::Unknown, error, QString());
        write(report, format);
        command_output::err(error);
        return kCheckUsageExitCode;
    }
    const QString outOfTime =
        QStringLiteral("no result within %1 second(s) (-t %1)").arg(invocation.timeoutSeconds);
    CommandDeadline deadline(
        invocation.timeoutSeconds, formatReport(couldNotCheck(what, outOfTime), format).trimmed(),
        couldNotCheckMessage(what, outOfTime), static_cast<int>(CheckStatus::Unknown));
    Checked checked;
    try {
        const SettingsInEffect settings = readSettingsInEffect(settingsPath);
        Session session;
        session.MyConnection1.configure(settings.connection);
        session.MyConnection1.open();
        checked = range ? checkRange(settings, session, first, latest, clock, format)
                        : checkOneDate(settings, session, first, clock);
    } catch (const std::exception& e) {
        deadline.finish();
        const QString why = QString::fromUtf8(e.what());
        write(couldNotCheck(what, why), format);
        const QString message = couldNotCheckMessage(what, why);
        command_output::err(message);
        system_log::write(system_log::Level::Error, couldNotCheckMessage(what, loggedText(e)));
        return static_cast<int>(CheckStatus::Unknown);
    }
    deadline.finish();
    write(checked.report, format);
    return static_cast<int>(checked.status);
}

QString problemText(const PostingProblem& p) {
    const QString room = QStringLiteral("room %1: ").arg(p.room);
    const QString lineKeys = QStringLiteral(" (PF %1, invoice %2)").arg(p.pf).arg(p.invoiceNo);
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
            return room +
                   QStringLiteral("%1 invoice line(s) without their ledger line").arg(p.count) +
                   lineKeys;
        case Kind::LedgerWithoutInvoice:
            return room +
                   QStringLiteral("%1 ledger line(s) without their invoice line").arg(p.count) +
                   lineKeys;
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
    return QString();
}

}  // namespace wadrin
