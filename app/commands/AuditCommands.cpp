#include "app/commands/AuditCommands.h"

#include <QStringList>
#include <cstdio>
#include <functional>
#include <map>
#include <set>

#include "app/commands/CheckCommand.h"
#include "app/commands/CommandDeadline.h"
#include "app/commands/CommandLine.h"
#include "app/commands/CommandOutput.h"
#include "app/commands/ReportOutput.h"
#include "app/settings/SettingsInEffect.h"
#include "app/systemlog/SystemLog.h"
#include "base/Clock.h"
#include "db/Errors.h"
#include "db/Session.h"
#include "posting/NightRules.h"
#include "posting/PostingCheck.h"
#include "posting/PostingPreview.h"
#include "posting/PostingWindow.h"

namespace wadrin {

namespace {

using command_output::amount;
using command_output::clockTime;
using command_output::isoDate;

// A report with the exit code it gives.
struct Audited {
    CheckStatus status = CheckStatus::Unknown;
    Report report;
};

QString rooms(std::size_t count) {
    return count == 1 ? QStringLiteral("1 room") : QStringLiteral("%1 rooms").arg(count);
}

QString postedAt(const std::vector<DateTimeValue>& markerTimes) {
    QStringList times;
    for (DateTimeValue t : markerTimes) times << clockTime(t);
    return times.join(QStringLiteral(", "));
}

// The findings of a room, for its row.
QString notesOf(int room, const std::vector<ReportFinding>& findings) {
    QStringList notes;
    for (const ReportFinding& f : findings)
        if (f.room == room) notes << f.text.mid(f.text.indexOf(QStringLiteral(": ")) + 2);
    return notes.join(QStringLiteral("; "));
}

const QStringList kPreviewColumns = {
    QStringLiteral("room"),   QStringLiteral("persons"),    QStringLiteral("charged"),
    QStringLiteral("reason"), QStringLiteral("base_price"), QStringLiteral("source"),
    QStringLiteral("amount"), QStringLiteral("flag"),       QStringLiteral("note")};

Audited previewReport(const PostingPreview& preview) {
    Audited audited;
    audited.status = preview.findings.empty() ? CheckStatus::Ok : CheckStatus::Warning;
    const bool posted = !preview.markerTimes.empty();
    QString text = isoDate(preview.date) + QStringLiteral(": ");
    if (posted)
        text += QStringLiteral("already posted at %1; the rules now charge ")
                    .arg(postedAt(preview.markerTimes));
    else
        text += QStringLiteral("a posting at %1 would charge ").arg(posting_window::opensText());
    text += QStringLiteral("%1, total %2").arg(rooms(preview.roomsCharged), amount(preview.total));
    if (!preview.findings.empty())
        text += QStringLiteral("; %1 finding(s)").arg(preview.findings.size());

    Report& report = audited.report;
    report.status = statusWord(audited.status);
    report.statusLine =
        pluginLine(QStringLiteral("WADRIN PREVIEW"), audited.status, text,
                   QStringLiteral("rooms=%1;;; rooms_charged=%2;;; amount_total=%3;;; "
                                  "findings=%4;;;")
                       .arg(preview.rooms.size())
                       .arg(preview.roomsCharged)
                       .arg(amount(preview.total))
                       .arg(preview.findings.size()));
    report.summary = {
        {QStringLiteral("date"), ReportValue::date(preview.date)},
        {QStringLiteral("posted"), ReportValue::flag(posted)},
        {QStringLiteral("posted_at"),
         posted ? ReportValue::time(preview.markerTimes.front()) : ReportValue()},
        {QStringLiteral("rooms"), ReportValue::integer(qint64(preview.rooms.size()))},
        {QStringLiteral("rooms_charged"), ReportValue::integer(preview.roomsCharged)},
        {QStringLiteral("amount_total"), ReportValue::amount(preview.total)},
        {QStringLiteral("findings"), ReportValue::integer(qint64(preview.findings.size()))}};
    report.heading << QStringLiteral(
                          "Preview of the posting of %1 at %2, with the rows as they are now")
                          .arg(isoDate(preview.date), posting_window::opensText());
    report.rowsName = QStringLiteral("rooms");
    report.columns = kPreviewColumns;
    report.findingPrefix = QStringLiteral("FINDING ");
    for (const PreviewFinding& f : preview.findings) report.findings.push_back({f.room, f.text});
    for (const PreviewRoom& r : preview.rooms)
        report.rows.push_back({ReportValue::integer(r.room), ReportValue::integer(r.persons),
                               ReportValue::flag(r.charged), ReportValue::text(r.reason),
                               ReportValue::amount(r.basePrice),
                               r.charged ? ReportValue::text(r.source) : ReportValue(),
                               ReportValue::amount(r.amount),
                               r.charged ? ReportValue::integer(r.flag) : ReportValue(),
                               ReportValue::text(notesOf(r.room, report.findings))});
    report.totals = {{QStringLiteral("amount"), ReportValue::amount(preview.total)}};
    return audited;
}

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
    std::vector<ReportFinding> findings;
    for (const PostingProblem& p : checked.problems)
        if (p.kind == Kind::ChargedMoreThanOnce || p.kind == Kind::InvoiceWithoutLedger ||
            p.kind == Kind::LedgerWithoutInvoice)
            findings.push_back({p.room, problemText(p)});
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

Audited postedReport(const PostingFacts& facts, const PostingFindings& checked,
                     const PostingPreview& now) {
    Audited audited;
    Report& report = audited.report;
    report.findings = postedRowFindings(checked);
    audited.status = report.findings.empty() ? CheckStatus::Ok : CheckStatus::Warning;

    std::map<int, const CheckedRoom*> posted;
    for (const CheckedRoom& r : checked.rooms)
        if (r.invoiceLines + r.ledgerLines > 0) posted[r.room] = &r;
    std::map<int, const PreviewRoom*> ruled;
    for (const PreviewRoom& r : now.rooms) ruled.try_emplace(r.room, &r);
    std::set<int> allRooms;
    for (const auto& entry : posted) allRooms.insert(entry.first);
    for (const auto& entry : ruled) allRooms.insert(entry.first);

    int differing = 0;
    for (const int room : allRooms) {
        const CheckedRoom* p = posted.count(room) ? posted[room] : nullptr;
        const PreviewRoom* n = ruled.count(room) ? ruled[room] : nullptr;
        const double postedAmount = p ? p->invoiceAmount : 0.0;
        const double nowAmount = n && n->charged ? n->amount : 0.0;
        const double difference = nowAmount - postedAmount;
        QStringList notes;
        if (difference != 0.0) {
            ++differing;
            notes << (p ? QStringLiteral("the rules now give %1: a price, the persons or the "
                                         "guest changed since the posting")
                              .arg(amount(nowAmount))
                        : QStringLiteral("not charged by the posting"));
        }
        if (const QString found = notesOf(room, report.findings); !found.isEmpty()) notes << found;
        report.rows.push_back(
            {ReportValue::integer(room), ReportValue::integer(p ? p->invoiceLines : 0),
             ReportValue::amount(postedAmount), ReportValue::integer(p ? p->ledgerLines : 0),
             ReportValue::amount(p ? p->ledgerAmount : 0.0), ReportValue::flag(n && n->charged),
             n ? ReportValue::integer(n->persons) : ReportValue(),
             n && n->charged ? ReportValue::text(n->source) : ReportValue(),
             ReportValue::amount(nowAmount), ReportValue::amount(difference),
             ReportValue::text(notes.join(QStringLiteral("; ")))});
    }

    const bool wasPosted = !facts.markerTimes.empty();
    QString text = isoDate(facts.date) + QStringLiteral(": ");
    text += wasPosted ? QStringLiteral("posted at %1, %2 charged, total %3")
                            .arg(postedAt(facts.markerTimes), rooms(checked.chargedRooms.size()),
                                 amount(checked.invoiceTotal))
                      : QStringLiteral("not posted");
    text += QStringLiteral("; the rules now charge %1, total %2")
                .arg(rooms(now.roomsCharged), amount(now.total));
    if (differing > 0) text += QStringLiteral("; %1 with another amount now").arg(rooms(differing));
    if (!report.findings.empty())
        text += QStringLiteral("; %1 finding(s)").arg(report.findings.size());

    report.status = statusWord(audited.status);
    report.statusLine = pluginLine(
        QStringLiteral("WADRIN REPORT"), audited.status, text,
        QStringLiteral("rooms=%1;;; invoice_total=%2;;; ledger_total=%3;;; amount_now_total=%4;;; "
                       "rooms_differing=%5;;; findings=%6;;;")
            .arg(checked.chargedRooms.size())
            .arg(amount(checked.invoiceTotal), amount(checked.ledgerTotal), amount(now.total))
            .arg(differing)
            .arg(report.findings.size()));
    report.summary = {
        {QStringLiteral("date"), ReportValue::date(facts.date)},
        {QStringLiteral("posted"), ReportValue::flag(wasPosted)},
        {QStringLiteral("posted_at"),
         wasPosted ? ReportValue::time(facts.markerTimes.front()) : ReportValue()},
        {QStringLiteral("rooms_charged"),
         ReportValue::integer(qint64(checked.chargedRooms.size()))},
        {QStringLiteral("invoice_total"), ReportValue::amount(checked.invoiceTotal)},
        {QStringLiteral("ledger_total"), ReportValue::amount(checked.ledgerTotal)},
        {QStringLiteral("rooms_charged_now"), ReportValue::integer(now.roomsCharged)},
        {QStringLiteral("amount_now_total"), ReportValue::amount(now.total)},
        {QStringLiteral("rooms_differing"), ReportValue::integer(differing)},
        {QStringLiteral("findings"), ReportValue::integer(qint64(report.findings.size()))}};
    report.heading << QStringLiteral(
                          "Posting of %1 from the rows written, beside what the rules "
                          "charge now")
                          .arg(isoDate(facts.date));
    for (const auto* rows : {&facts.postingStarts, &facts.summaries})
        for (const PostingFacts::TraceRow& t : *rows)
            report.heading << QStringLiteral("Trace: %1 at %2%3%4")
                                  .arg(t.operation, clockTime(t.time),
                                       t.computer.isEmpty() ? QString()
                                                            : QStringLiteral(" on ") + t.computer,
                                       rows == &facts.summaries
                                           ? QStringLiteral(", %1 resident rows").arg(t.roomNo)
                                           : QString());
    report.trace.emplace();
    for (const auto* rows : {&facts.postingStarts, &facts.summaries})
        for (const PostingFacts::TraceRow& t : *rows)
            report.trace->push_back({{QStringLiteral("operation"), ReportValue::text(t.operation)},
                                     {QStringLiteral("time"), ReportValue::time(t.time)},
                                     {QStringLiteral("computer"), ReportValue::text(t.computer)}});
    report.rowsName = QStringLiteral("rooms");
    report.columns = kReportColumns;
    report.findingPrefix = QStringLiteral("FINDING ");
    report.totals = {
        {QStringLiteral("invoice_lines"), ReportValue::integer(qint64(facts.invoiceLines.size()))},
        {QStringLiteral("invoice_amount"), ReportValue::amount(checked.invoiceTotal)},
        {QStringLiteral("ledger_lines"), ReportValue::integer(qint64(facts.ledgerLines.size()))},
        {QStringLiteral("ledger_amount"), ReportValue::amount(checked.ledgerTotal)},
        {QStringLiteral("amount_now"), ReportValue::amount(now.total)}};
    return audited;
}

Audited auditPosting(Session& session, DateTimeValue date) {
    const CheckedDates checked = readPostingFacts(session, date, date);
    const PostingFacts& facts = checked.dates.front();
    const PostingFindings findings = judgePosting(facts, checked.residents);
    return postedReport(facts, findings, previewPosting(session, date));
}

void write(const Report& report, ReportFormat format) {
    const QString text = formatReport(report, format);
    std::fputs(text.toLocal8Bit().constData(), stdout);
    std::fflush(stdout);
}

Report couldNotTell(const QString& plugin, const QString& what, const QString& why) {
    Report report;
    report.status = statusWord(CheckStatus::Unknown);
    report.statusLine =
        pluginLine(plugin, CheckStatus::Unknown,
                   QStringLiteral("could not tell %1: %2").arg(what, why), QString());
    report.summary = {{QStringLiteral("error"), ReportValue::text(why)}};
    report.rowsName = QStringLiteral("rooms");
    return report;
}

// Runs a read command against the database of the settings, within the invocation's time bound:
// its report and code, or UNKNOWN with the reason when it cannot tell.
int runAudit(const Invocation& invocation, const QString& settingsPath, const QString& command,
             const QString& plugin, const QString& what,
             const std::function<Audited(Session&)>& audit) {
    const QString outOfTime =
        QStringLiteral("no result within %1 second(s) (-t %1)").arg(invocation.timeoutSeconds);
    CommandDeadline deadline(
        invocation.timeoutSeconds,
        formatReport(couldNotTell(plugin, what, outOfTime), invocation.format).trimmed(),
        QStringLiteral("%1 of %2 could not tell: %3").arg(command, what, outOfTime),
        static_cast<int>(CheckStatus::Unknown));
    Audited audited;
    try {
        const SettingsInEffect settings = readSettingsInEffect(settingsPath);
        Session session;
        session.MyConnection1.configure(settings.connection);
        session.MyConnection1.open();
        audited = audit(session);
    } catch (const std::exception& e) {
        deadline.finish();
        const QString why = QString::fromUtf8(e.what());
        write(couldNotTell(plugin, what, why), invocation.format);
        const auto message = [&](const QString& reason) {
            return QStringLiteral("%1 of %2 could not tell: %3").arg(command, what, reason);
        };
        command_output::err(message(why));
        system_log::write(system_log::Level::Error, message(loggedText(e)));
        return static_cast<int>(CheckStatus::Unknown);
    }
    deadline.finish();
    write(audited.report, invocation.format);
    return static_cast<int>(audited.status);
}

}  // namespace

int runPreview(const Invocation& invocation, const Clock& clock, const QString& settingsPath) {
    const DateTimeValue date =
        invocation.checkDate.isValid() ? datetime::fromQDate(invocation.checkDate) : clock.date();
    return runAudit(invocation, settingsPath, QStringLiteral("--preview"),
                    QStringLiteral("WADRIN PREVIEW"), isoDate(date),
                    [&](Session& session) { return previewReport(previewPosting(session, date)); });
}

int runReport(const Invocation& invocation, const QString& settingsPath) {
    const DateTimeValue date = datetime::fromQDate(invocation.checkDate);
    return runAudit(invocation, settingsPath, QStringLiteral("--report"),
                    QStringLiteral("WADRIN REPORT"), isoDate(date),
                    [&](Session& session) { return auditPosting(session, date); });
}

Report previewReportOf(const PostingPreview& preview) {
    return previewReport(preview).report;
}

Report postingReportOf(Session& session, DateTimeValue date) {
    return auditPosting(session, date).report;
}

Report unreadableReport(bool preview, const QString& what, const QString& why) {
    return couldNotTell(
        preview ? QStringLiteral("WADRIN PREVIEW") : QStringLiteral("WADRIN REPORT"), what, why);
}

}  // namespace wadrin
