#include "app/commands/CheckCommand.h"

#include <QStringList>
#include <algorithm>
#include <map>

#include "app/commands/CommandLine.h"
#include "app/commands/CommandOutput.h"
#include "app/settings/SettingsInEffect.h"
#include "app/systemlog/SystemLog.h"
#include "base/Clock.h"
#include "db/Session.h"
#include "posting/DailyTrigger.h"
#include "posting/PostingCheck.h"
#include "posting/PostingLock.h"

namespace wadrin {

namespace {

using command_output::amount;
using command_output::clockTime;
using command_output::isoDate;
using command_output::out;
using Kind = PostingProblem::Kind;

const QString kPluginName = QStringLiteral("WADRIN POSTING");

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

// The first line, as monitoring plugins write it: name, status, text, and after "|" the figures.
void printSummaryLine(CheckStatus status, const QString& text, const QString& figures) {
    QString line =
        kPluginName + QLatin1Char(' ') + statusWord(status) + QStringLiteral(" - ") + text;
    if (!figures.isEmpty()) line += QStringLiteral(" | ") + figures;
    out(line);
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
    if (!f.chargedNotDueNow.empty())
        parts << roomsWith(QStringLiteral("charged that are not resident now"), f.chargedNotDueNow);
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

void printDateReport(const SettingsInEffect& settings, const PostingFacts& facts,
                     const PostingFindings& findings) {
    out(QStringLiteral("Posting check of %1, %2").arg(isoDate(facts.date), databaseText(settings)));
    if (facts.markerTimes.empty()) {
        out(QStringLiteral("DailyRate: no row, the date is not posted"));
    } else {
        QStringList times;
        for (DateTimeValue t : facts.markerTimes) times << clockTime(t);
        out(QStringLiteral("DailyRate: posted, marked at ") + times.join(QStringLiteral(", ")));
    }
    out(traceLine(QStringLiteral("Posting start in the trace"), facts.postingStarts, false));
    out(traceLine(QStringLiteral("Summary in the trace"), facts.summaries, true));
    out(QStringLiteral("Rooms due: %1, by the resident list of now, not as of the posting")
            .arg(findings.dueRooms.size()));
    out(QStringLiteral("Rooms charged: %1").arg(findings.chargedRooms.size()));
    out(QStringLiteral("Invoice lines: %1, total %2")
            .arg(facts.invoiceLines.size())
            .arg(amount(findings.invoiceTotal)));
    out(QStringLiteral("Ledger lines: %1, total %2")
            .arg(facts.ledgerLines.size())
            .arg(amount(findings.ledgerTotal)));
    if (!findings.chargedNotDueNow.empty())
        out(QStringLiteral("Charged, but not due by the resident list of now (left or moved "
                           "since the posting?): ") +
            roomList(findings.chargedNotDueNow));
    for (const PostingProblem& p : findings.problems)
        out(QStringLiteral("PROBLEM ") + problemText(p));

    if (findings.consistent())
        out(QStringLiteral("Result: posted and consistent"));
    else if (!findings.posted && !findings.windowEnded)
        out(QStringLiteral("Result: not posted yet, its posting window has not ended"));
    else if (!findings.posted && findings.status() == CheckStatus::Warning)
        out(QStringLiteral("Result: not posted yet, a posting may still be under way"));
    else if (!findings.posted)
        out(QStringLiteral("Result: not posted"));
    else
        out(QStringLiteral("Result: %1 problem(s) found").arg(findings.problems.size()));
}

// A posting of an unposted date that may still be under way now.
PostingUnderWay underWayIfUnposted(Session& session, const PostingFacts& facts,
                                   const Clock& clock) {
    if (!facts.markerTimes.empty()) return {};
    return readPostingUnderWay(session, facts.date, clock.now());
}

int checkOneDate(const SettingsInEffect& settings, Session& session, DateTimeValue date,
                 const Clock& clock) {
    const CheckedDates checked = readPostingFacts(session, date, date);
    const PostingFacts& facts = checked.dates.front();
    const PostingFindings findings =
        judgePosting(facts, checked.residents, date <= latestDueDate(clock),
                     underWayIfUnposted(session, facts, clock));
    printSummaryLine(findings.status(),
                     isoDate(date) + QStringLiteral(": ") + findingsInShort(facts, findings),
                     QStringLiteral("rooms_due=%1 rooms_charged=%2 problems=%3")
                         .arg(findings.dueRooms.size())
                         .arg(findings.chargedRooms.size())
                         .arg(findings.problems.size()));
    printDateReport(settings, facts, findings);
    return static_cast<int>(findings.status());
}

// Every date of the range in one read: a line for each date with its problems under it, the
// dates that need a look in the summary line.
int checkRange(const SettingsInEffect& settings, Session& session, DateTimeValue first,
               DateTimeValue last, const Clock& clock) {
    const CheckedDates checked = readPostingFacts(session, first, last);
    CheckStatus worst = CheckStatus::Ok;
    std::map<CheckStatus, int> datesWith;
    QStringList lines;
    QStringList needALook;
    std::vector<DateTimeValue> unmarked;
    for (const PostingFacts& facts : checked.dates) {
        const PostingFindings f =
            judgePosting(facts, checked.residents, true, underWayIfUnposted(session, facts, clock));
        const CheckStatus status = f.status();
        worst = std::max(worst, status);
        ++datesWith[status];
        if (facts.markerTimes.empty()) unmarked.push_back(facts.date);
        const QString inShort = findingsInShort(facts, f);
        lines << QStringLiteral("%1 %2: %3").arg(isoDate(facts.date), statusWord(status), inShort);
        if (status == CheckStatus::Ok) continue;
        needALook << isoDate(facts.date) + QLatin1Char(' ') + inShort;
        for (const PostingProblem& p : f.problems)
            lines << QStringLiteral("  PROBLEM ") + problemText(p);
        if (!f.chargedNotDueNow.empty())
            lines << QStringLiteral("  Charged, but not due by the resident list of now: ") +
                         roomList(f.chargedNotDueNow);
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
    printSummaryLine(worst, text,
                     QStringLiteral("dates=%1 dates_ok=%2 dates_warning=%3 dates_critical=%4 "
                                    "dates_not_posted=%5")
                         .arg(dates)
                         .arg(datesWith[CheckStatus::Ok])
                         .arg(datesWith[CheckStatus::Warning])
                         .arg(datesWith[CheckStatus::Critical])
                         .arg(unmarked.size()));
    out(QStringLiteral("Posting check of %1 to %2, %3; rooms due by the resident list of now, "
                       "not as of each posting")
            .arg(isoDate(first), isoDate(last), databaseText(settings)));
    for (const QString& line : lines) out(line);
    QStringList missed;
    for (DateTimeValue d : unmarked) missed << isoDate(d);
    out(QStringLiteral("Dates without a marker: ") +
        (missed.isEmpty() ? QStringLiteral("none") : missed.join(QStringLiteral(", "))));
    return static_cast<int>(worst);
}

// Could not check: the summary line says so for the monitoring system, standard error and the
// system log for the administrator.
int couldNotCheck(const QString& what, const QString& why) {
    printSummaryLine(CheckStatus::Unknown, QStringLiteral("could not check %1: %2").arg(what, why),
                     QString());
    const QString message = QStringLiteral("--check of %1 could not check: %2").arg(what, why);
    command_output::err(message);
    system_log::write(system_log::Level::Error, message);
    return static_cast<int>(CheckStatus::Unknown);
}

}  // namespace

DateTimeValue latestDueDate(const Clock& clock) {
    return isAfterPostingWindow(clock.time()) ? clock.date() : clock.date() - 1;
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
    if (range && first > latest) {
        const QString error =
            QStringLiteral(
                "--since %1 is after %2, the latest date whose posting window has ended.")
                .arg(isoDate(first), isoDate(latest));
        printSummaryLine(CheckStatus::Unknown, error, QString());
        command_output::err(error);
        return kCheckUsageExitCode;
    }
    try {
        const SettingsInEffect settings = readSettingsInEffect(settingsPath);
        Session session;
        session.MyConnection1.configure(settings.connection);
        session.MyConnection1.open();
        if (range) return checkRange(settings, session, first, latest, clock);
        return checkOneDate(settings, session, first, clock);
    } catch (const std::exception& e) {
        return couldNotCheck(what, QString::fromUtf8(e.what()));
    }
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
            return QStringLiteral(
                       "the date was marked at %1, outside the posting window 14:00:00 to "
                       "14:05:00")
                .arg(clockTime(p.time));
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
