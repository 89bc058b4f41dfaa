/*
 * Runs the read-only posting check for one date: runCheck reads the settings in effect, configures
 * and opens the session's connection, reads the posting facts of the date, judges them into
 * findings and prints a report built from both. The exit code follows the findings. Any
 * std::exception raised on the way, from reading the settings to printing, becomes one message on
 * the error output and in the system log, with kCheckCouldNot. problemText turns each judged
 * problem into one line, and printReport uses it for the PROBLEM lines.
 */
#include "app/CheckCommand.h"

#include <QStringList>

#include "app/CommandOutput.h"
#include "app/SettingsInEffect.h"
#include "app/SystemLog.h"
#include "db/Session.h"
#include "posting/PostingCheck.h"

namespace wadrin {

namespace {

using command_output::amount;
using command_output::clockTime;
using command_output::isoDate;
using command_output::out;

// Room numbers for a line of the report: all of them up to a screenful, then a count.
QString roomList(const std::vector<int>& rooms) {
    // At most 30 numbers are listed; with 45 rooms the text is the first 30 joined by commas, then
    // " and 15 more".
    constexpr std::size_t kShown = 30;
    QStringList shown;
    for (std::size_t i = 0; i < rooms.size() && i < kShown; ++i) shown << QString::number(rooms[i]);
    QString text = shown.join(QStringLiteral(", "));
    if (rooms.size() > kShown) text += QStringLiteral(" and %1 more").arg(rooms.size() - kShown);
    return text;
}

QString traceLine(const QString& what, const std::vector<PostingFacts::TraceRow>& rows,
                  bool withCount) {
    // An empty list still yields a line, "what: none", so the report says either way whether the
    // trace held such rows.
    if (rows.empty()) return what + QStringLiteral(": none");
    QStringList seen;
    for (const auto& row : rows) {
        QString text = QStringLiteral("at %1").arg(clockTime(row.time));
        if (!row.computer.isEmpty()) text += QStringLiteral(" on ") + row.computer;
        // Only the summary line is asked for a count, and it prints the row's roomNo field as the
        // number of resident rows.
        if (withCount) text += QStringLiteral(", %1 resident rows").arg(row.roomNo);
        seen << text;
    }
    return what + QStringLiteral(": ") + seen.join(QStringLiteral("; "));
}

void printReport(const SettingsInEffect& settings, const PostingFacts& facts,
                 const PostingFindings& findings) {
    const ConnectionSettings& c = settings.connection;
    // The three-string arg fills %1 to %3 in one pass; the port, an integer, needs its own arg
    // call for %4.
    out(QStringLiteral("Posting check of %1, database %2 on %3:%4")
            .arg(isoDate(facts.date), c.database, c.server)
            .arg(c.port));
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
    // Printed only when there are such rooms; this line is not one of the PROBLEM lines below.
    if (!findings.chargedNotDueNow.empty())
        out(QStringLiteral("Charged, but not due by the resident list of now (left or moved "
                           "since the posting?): ") +
            roomList(findings.chargedNotDueNow));
    for (const PostingProblem& p : findings.problems)
        out(QStringLiteral("PROBLEM ") + problemText(p));

    // consistent() is asked first, so an unposted date is named as such only when the findings are
    // not consistent, and the problem count is shown only for a posted date.
    if (findings.consistent())
        out(QStringLiteral("Result: posted and consistent"));
    else if (!findings.posted)
        out(QStringLiteral("Result: not posted"));
    else
        out(QStringLiteral("Result: %1 problem(s) found").arg(findings.problems.size()));
}

}  // namespace

QString problemText(const PostingProblem& p) {
    using Kind = PostingProblem::Kind;
    // Both prefixes are built for every kind, but only the room kinds use room, and only the two
    // kinds about unmatched invoice and ledger lines use lineKeys.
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
    }
    // Reached only for a kind value outside the enumerators handled above; the report line is then
    // empty.
    return QString();
}

int runCheck(DateTimeValue date, const QString& settingsPath) {
    try {
        const SettingsInEffect settings = readSettingsInEffect(settingsPath);
        Session session;
        // configure must come before open, so that the connection uses the server, database, port,
        // password and TLS settings read above.
        session.MyConnection1.configure(settings.connection);
        session.MyConnection1.open();
        const PostingFacts facts = readPostingFacts(session, date);
        const PostingFindings findings = judgePosting(facts);
        printReport(settings, facts, findings);
        // Any finding that is not consistent, an unposted date included, gives kCheckProblem (1);
        // only a consistent posting gives kCheckConsistent (0).
        return findings.consistent() ? kCheckConsistent : kCheckProblem;
    } catch (const std::exception& e) {
        const QString message = QStringLiteral("--check of %1 could not check: %2")
                                    .arg(isoDate(date), QString::fromUtf8(e.what()));
        command_output::err(message);
        system_log::write(system_log::Level::Error, message);
        return kCheckCouldNot;
    }
}

}  // namespace wadrin
