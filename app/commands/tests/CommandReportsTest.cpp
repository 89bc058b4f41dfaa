// What each finding of the read commands makes of their report, without a server: the status and
// exit code a monitoring system reads, the words of the first line a person reads, and the first
// finding listed under it.
#include <gtest/gtest.h>

#include "app/commands/AuditCommands.h"
#include "app/commands/CheckCommand.h"
#include "app/commands/CheckReports.h"
#include "db/Connection.h"
#include "posting/PostingLock.h"
#include "posting/PostingPreview.h"
#include "posting/PostingWindow.h"

namespace wadrin {
namespace {

using Kind = PostingProblem::Kind;

// The one date every case reads; the expected texts spell it as 2023-03-15, and adding 1 to it
// gives the range's second date, 2023-03-16.
const DateTimeValue kDate = datetime::encodeDate(2023, 3, 15);
// The window's opening as the reports print it, filled into the expected "posted at %1" and "a
// posting at %1" lines so they follow posting_window rather than a fixed time.
const QString kOpens = posting_window::opensText();

// The date, marked as the window opens when posted.
PostingFacts factsOf(DateTimeValue date, bool posted) {
    PostingFacts facts;
    facts.date = date;
    // An unposted date gets no marker time at all, so the report has no posting time to print for
    // it.
    if (posted) facts.markerTimes = {date + posting_window::opens()};
    return facts;
}

// The rooms due and charged at 100 each, with the problems.
PostingFindings findingsOf(bool posted, std::vector<int> charged,
                           std::vector<PostingProblem> problems = {}, bool windowEnded = true) {
    // Every room due is also charged, so the findings hold no missing or extra room beyond what
    // the problems passed in say.
    PostingFindings f;
    f.posted = posted;
    f.windowEnded = windowEnded;
    f.dueRooms = charged;
    f.chargedRooms = charged;
    // Invoice and ledger totals are kept equal at 100 per room, so two rooms give 200.0 on both
    // sides and only the problems can make the report disagree.
    f.invoiceTotal = f.ledgerTotal = 100.0 * double(charged.size());
    f.problems = std::move(problems);
    return f;
}

// --check of one date with rooms 101 and 102 charged.
ReadResult checked(std::vector<PostingProblem> problems, bool posted = true,
                   bool windowEnded = true) {
    // A default ConnectionSettings is enough because the report is built from the facts and
    // findings alone; the date always charges rooms 101 and 102.
    return dateReport(ConnectionSettings{}, factsOf(kDate, posted),
                      findingsOf(posted, {101, 102}, std::move(problems), windowEnded));
}

// The outside-the-window case passes the window's close plus one hour, and its expected texts
// print that marker time as lateMark.
PostingProblem markedAt(DateTimeValue time) {
    PostingProblem p{Kind::PostedOutsideWindow};
    p.time = time;
    return p;
}

// The session number is what the report names, 42 in the still-running case.
PostingProblem lockedBy(unsigned long session) {
    PostingProblem p{Kind::StillRunning};
    p.session = session;
    return p;
}

// --check of two dates, the first consistent, the second with the problems.
ReadResult checkedRange(std::vector<PostingProblem> secondDate) {
    // The second date counts as posted unless its first problem is NotPosted, so its facts and its
    // findings agree on whether it was posted.
    const bool posted = secondDate.empty() || secondDate.front().kind != Kind::NotPosted;
    // Both dates charge only room 101; the first one never carries a problem, so the second date
    // alone decides the range's status.
    const std::vector<JudgedDate> dates = {
        {factsOf(kDate, true), findingsOf(true, {101})},
        {factsOf(kDate + 1, posted), findingsOf(posted, {101}, std::move(secondDate))}};
    // The range runs from kDate to kDate + 1; only the status, the status line and the first
    // finding are checked, whatever the format.
    return rangeReport(ConnectionSettings{}, kDate, kDate + 1, dates, ReportFormat::Json);
}

// A preview of two rooms charged 125 each.
ReadResult previewed(bool posted, std::vector<PreviewFinding> findings = {}) {
    PostingPreview preview;
    preview.date = kDate;
    if (posted) preview.markerTimes = {kDate + posting_window::opens()};
    // Both rooms get the same row with 125.0, matching the roomsCharged of 2 and the total of
    // 250.0 set below, which the expected "would charge 2 rooms, total 250.000" relies on.
    for (const int room : {101, 102})
        preview.rooms.push_back(
            {room, 1, true, QStringLiteral("resident"), 125.0, QStringLiteral("persons"), 125.0});
    preview.roomsCharged = 2;
    preview.total = 250.0;
    preview.findings = std::move(findings);
    return previewReport(preview);
}

// --report of room 101, posted at 100 with its invoice and ledger lines, beside the rules' amount
// now.
ReadResult reported(double ledgerAmount, double amountNow,
                    std::vector<PostingProblem> problems = {}) {
    // The posted side keeps its invoice at 100.0 while ledgerAmount replaces the ledger side, so
    // 99.0 makes the ledger disagree with its own invoice.
    PostingFindings posted = findingsOf(true, {101}, std::move(problems));
    posted.rooms = {{101, true, true, true, 0, 1, 1, 100.0, ledgerAmount}};
    posted.ledgerTotal = ledgerAmount;
    // amountNow feeds only this preview of what the rules charge now, which the line's "the rules
    // now charge" part reports.
    PostingPreview now;
    now.date = kDate;
    now.rooms = {{101, 1, true, QStringLiteral("resident"), amountNow, QStringLiteral("persons"),
                  amountNow}};
    now.roomsCharged = 1;
    now.total = amountNow;
    return postedReport(factsOf(kDate, true), posted, now);
}

// The could-not-tell helpers return only a Report, so this wraps one with the Unknown status the
// cases expect.
ReadResult unknown(const Report& report) {
    return {CheckStatus::Unknown, report};
}

// One report with the status, the start of its status line and the first finding it must show.
struct Case {
    const char* name;
    ReadResult result;
    CheckStatus status;
    QString line;          // the first line up to its figures
    QString firstFinding;  // empty: none
};

// All cases run in one test; each is checked for its exit code, its status word, its status line
// up to the figures and its first finding.
TEST(CommandReports, EachFindingGivesItsStatusWordsAndExitCode) {
    const QString critical = QStringLiteral("WADRIN POSTING CRITICAL - ");
    const QString warning = QStringLiteral("WADRIN POSTING WARNING - ");
    const QString date = QStringLiteral("2023-03-15: ");
    const QString range = QStringLiteral("2023-03-15 to 2023-03-16: ");
    // QString::arg fills the lowest-numbered placeholder, so %1 takes the opening time here and %2
    // is left for the status word each report case fills; the line ends at "total " so each case
    // appends the amount now.
    const QString ruled = QStringLiteral(
                              "WADRIN REPORT %2 - 2023-03-15: posted at %1, 1 room charged, total "
                              "100.000; the rules now charge 1 room, total ")
                              .arg(kOpens);
    // How the report prints the marker time of the outside-the-window case.
    const QString lateMark = QStringLiteral("15:05:00");
    const Case cases[] = {
        // --check of one date: each kind of problem, and the worst first when there are several.
        {"consistent",
         checked({}),
         CheckStatus::Ok,
         QStringLiteral("WADRIN POSTING OK - 2023-03-15: posted at %1, 2 rooms charged")
             .arg(kOpens),
         {}},
        {"window not ended",
         checked({}, false, false),
         CheckStatus::Ok,
         QStringLiteral("WADRIN POSTING OK - 2023-03-15: not posted yet, its posting window has "
                        "not ended"),
         {}},
        {"not posted", checked({{Kind::NotPosted}}, false), CheckStatus::Critical,
         critical + date + QStringLiteral("not posted"),
         QStringLiteral("the date is not posted: DailyRate has no row for it")},
        {"marked twice", checked({{Kind::MarkedMoreThanOnce, 0, 2}}), CheckStatus::Critical,
         critical + date + QStringLiteral("marked 2 times in DailyRate"),
         QStringLiteral("DailyRate has 2 rows for the date")},
        {"summed twice", checked({{Kind::SummedMoreThanOnce, 0, 2}}), CheckStatus::Critical,
         critical + date + QStringLiteral("posted 2 times by the trace"),
         QStringLiteral("the trace has 2 summary rows for the date: it was posted more than once")},
        {"due not charged", checked({{Kind::DueNotCharged, 101}, {Kind::DueNotCharged, 102}}),
         CheckStatus::Critical,
         critical + date + QStringLiteral("2 rooms due not charged (101, 102)"),
         QStringLiteral("room 101: rent due, not charged")},
        {"charged twice", checked({{Kind::ChargedMoreThanOnce, 201, 2, 2}}), CheckStatus::Critical,
         critical + date + QStringLiteral("1 room charged more than once (201)"),
         QStringLiteral("room 201: charged more than once (2 invoice lines, 2 ledger lines)")},
        {"invoice without ledger", checked({{Kind::InvoiceWithoutLedger, 301, 1, 0, 7, 4711}}),
         CheckStatus::Critical,
         critical + date +
             QStringLiteral("1 room with invoice lines without their ledger line (301)"),
         QStringLiteral(
             "room 301: 1 invoice line(s) without their ledger line (PF 7, invoice 4711)")},
        {"ledger without invoice", checked({{Kind::LedgerWithoutInvoice, 302, 2, 0, 8, 4712}}),
         CheckStatus::Critical,
         critical + date +
             QStringLiteral("1 room with ledger lines without their invoice line (302)"),
         QStringLiteral(
             "room 302: 2 ledger line(s) without their invoice line (PF 8, invoice 4712)")},
        {"no posting start", checked({{Kind::NoPostingStart}}), CheckStatus::Warning,
         warning + date + QStringLiteral("no posting-start row in the trace"),
         QStringLiteral("the trace has no posting-start row for the date")},
        {"no summary", checked({{Kind::NoSummary}}), CheckStatus::Warning,
         warning + date + QStringLiteral("no summary row in the trace"),
         QStringLiteral("the trace has no summary row for the date: the posting did not finish")},
        {"outside the window",
         checked({markedAt(kDate + posting_window::closes() + datetime::encodeTime(1, 0, 0))}),
         CheckStatus::Warning,
         warning + date + QStringLiteral("posted outside its window, at ") + lateMark,
         QStringLiteral("the date was marked at %1, outside the posting window %2")
             .arg(lateMark, posting_window::spanText())},
        {"still running", checked({lockedBy(42)}, false), CheckStatus::Warning,
         warning + date + QStringLiteral("a posting is still running (session 42)"),
         QStringLiteral("the date is not posted yet, but a posting is still running: session 42 "
                        "holds the posting lock; check again once it has ended")},
        {"not posted yet on a cluster", checked({{Kind::NotPostedYet}}, false),
         CheckStatus::Warning, warning + date + QStringLiteral("not posted yet"),
         QStringLiteral("the date is not posted yet: on a cluster a posting on another node may "
                        "still commit until %1 s after the window's end; check again then")
             .arg(kPostingIdleLimit.count())},
        {"worst first, each room once",
         checked({{Kind::NoSummary},
                  {Kind::DueNotCharged, 101},
                  {Kind::InvoiceWithoutLedger, 101},
                  {Kind::InvoiceWithoutLedger, 101}}),
         CheckStatus::Critical,
         critical + date +
             QStringLiteral("1 room due not charged (101); 1 room with invoice lines without "
                            "their ledger line (101); no summary row in the trace"),
         QStringLiteral("the trace has no summary row for the date: the posting did not finish")},

        // --check of a range: the worst date decides.
        {"range consistent",
         checkedRange({}),
         CheckStatus::Ok,
         QStringLiteral("WADRIN POSTING OK - ") + range +
             QStringLiteral("2 dates posted and consistent"),
         {}},
        {"range with a warning", checkedRange({{Kind::NoSummary}}), CheckStatus::Warning,
         warning + range +
             QStringLiteral("1 of 2 dates need a look: 2023-03-16 no summary row in the trace"),
         QStringLiteral(
             "2023-03-16 the trace has no summary row for the date: the posting did not finish")},
        {"range with a missed date", checkedRange({{Kind::NotPosted}}), CheckStatus::Critical,
         critical + range + QStringLiteral("1 of 2 dates need a look: 2023-03-16 not posted"),
         QStringLiteral("2023-03-16 the date is not posted: DailyRate has no row for it")},

        // --preview: findings are a warning.
        {"preview",
         previewed(false),
         CheckStatus::Ok,
         QStringLiteral("WADRIN PREVIEW OK - 2023-03-15: a posting at %1 would charge 2 rooms, "
                        "total 250.000")
             .arg(kOpens),
         {}},
        {"preview with a finding",
         previewed(false, {{PreviewFinding::Kind::ZeroCharge, 102, QStringLiteral("room 102: 0")}}),
         CheckStatus::Warning,
         QStringLiteral("WADRIN PREVIEW WARNING - 2023-03-15: a posting at %1 would charge 2 "
                        "rooms, total 250.000; 1 finding(s)")
             .arg(kOpens),
         QStringLiteral("room 102: 0")},
        {"preview of a posted date",
         previewed(true),
         CheckStatus::Ok,
         QStringLiteral("WADRIN PREVIEW OK - 2023-03-15: already posted at %1; the rules now "
                        "charge 2 rooms, total 250.000")
             .arg(kOpens),
         {}},

        // --report: posted rows that disagree with their own rules are a warning; rules that
        // charge otherwise now, and problems of the trace, are not.
        {"report as ruled",
         reported(100.0, 100.0),
         CheckStatus::Ok,
         ruled.arg(QStringLiteral("OK")) + QStringLiteral("100.000"),
         {}},
        {"report ruled otherwise now",
         reported(100.0, 125.0),
         CheckStatus::Ok,
         ruled.arg(QStringLiteral("OK")) +
             QStringLiteral("125.000; 1 room with another amount now"),
         {}},
        {"report beside a trace problem",
         reported(100.0, 100.0, {{Kind::NoSummary}}),
         CheckStatus::Ok,
         ruled.arg(QStringLiteral("OK")) + QStringLiteral("100.000"),
         {}},
        {"report of a room charged twice",
         reported(100.0, 100.0, {{Kind::ChargedMoreThanOnce, 101, 2, 2}}), CheckStatus::Warning,
         ruled.arg(QStringLiteral("WARNING")) + QStringLiteral("100.000; 1 finding(s)"),
         QStringLiteral("room 101: charged more than once (2 invoice lines, 2 ledger lines)")},
        {"report of a ledger debit rounded otherwise", reported(99.0, 100.0), CheckStatus::Warning,
         ruled.arg(QStringLiteral("WARNING")) + QStringLiteral("100.000; 1 finding(s)"),
         QStringLiteral("room 101: the ledger's debit 99.000 is not the invoice amount 100.000 "
                        "as the ledger rounds it (100.000)")},

        // Could not tell: UNKNOWN, with the reason.
        {"check could not check",
         unknown(couldNotTellReport(checkCommand(QStringLiteral("2023-03-15")),
                                    QStringLiteral("Can't connect"))),
         CheckStatus::Unknown,
         QStringLiteral("WADRIN POSTING UNKNOWN - could not check 2023-03-15: Can't connect"),
         {}},
        {"report could not tell",
         unknown(unreadableReport(false, QStringLiteral("2023-03-15"),
                                  QStringLiteral("Can't connect"))),
         CheckStatus::Unknown,
         QStringLiteral("WADRIN REPORT UNKNOWN - could not tell 2023-03-15: Can't connect"),
         {}},
    };
    // Indexed by the CheckStatus value, so this order must follow the enum: 0 OK, 1 WARNING, 2
    // CRITICAL, 3 UNKNOWN, the monitoring plugin convention the exit code also follows.
    const char* const statusWords[] = {"OK", "WARNING", "CRITICAL", "UNKNOWN"};
    for (const Case& c : cases) {
        // Adds the case's name to any failure message, since all cases share this one test.
        SCOPED_TRACE(c.name);
        const int code = static_cast<int>(c.status);
        const Report& report = c.result.report;
        // The exit code is the status's own integer value, e.g. 2 for Critical.
        EXPECT_EQ(c.result.exitCode(), code);
        EXPECT_EQ(report.status.toStdString(), statusWords[code]);
        // Only the part before " | " is compared, leaving out the figures that follow; if there is
        // no " | ", indexOf gives -1 and left(-1) keeps the whole line.
        EXPECT_EQ(
            report.statusLine.left(report.statusLine.indexOf(QStringLiteral(" | "))).toStdString(),
            c.line.toStdString());
        // A report without findings compares as an empty string, matching the cases whose
        // firstFinding is {}.
        EXPECT_EQ(
            (report.findings.empty() ? QString() : report.findings.front().text).toStdString(),
            c.firstFinding.toStdString());
    }
}

}  // namespace
}  // namespace wadrin
