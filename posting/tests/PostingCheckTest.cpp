// Judging the facts of a posted date, without a server: which rooms were due, what is wrong, and
// how it counts for a monitoring system.
#include <gtest/gtest.h>

#include "base/DateTime.h"
#include "posting/PostingCheck.h"

namespace wadrin {
namespace {

using Kind = PostingProblem::Kind;
using Line = PostingFacts::Line;
using Residents = std::vector<PostingFacts::Resident>;
using datetime::encodeDate;
using datetime::encodeTime;

const DateTimeValue kDate = encodeDate(2023, 3, 14);

// A date posted at 14:00:00.500 with its start and summary rows, and no rooms yet.
PostingFacts postedDate() {
    PostingFacts f;
    f.date = kDate;
    f.markerTimes = {encodeTime(14, 0, 0, 500)};
    f.postingStarts = {
        {QStringLiteral("start"), QString(), QStringLiteral("000"), encodeTime(14, 0, 0, 500)}};
    f.summaries = {{QStringLiteral("summary"), QStringLiteral("FRONT1"), QStringLiteral("2"),
                    encodeTime(14, 0, 1)}};
    return f;
}

PostingFacts::Resident resident(int room, DateTimeValue entered, DateTimeValue earliestEntry,
                                std::vector<int> invoiceNos = {}) {
    return {room, entered, earliestEntry, std::move(invoiceNos)};
}

struct Case {
    const char* name;
    PostingFacts facts;
    Residents residents;
    std::vector<int> due;
    std::vector<PostingProblem> problems;
    CheckStatus status;
    std::vector<int> chargedNotDueNow = {};
    bool windowEnded = true;
    PostingUnderWay underWay = {};
};

std::vector<Case> cases() {
    std::vector<Case> all;

    const Residents two = {resident(105, encodeDate(2023, 3, 13), encodeTime(22, 10, 0)),
                           resident(201, encodeDate(2023, 3, 10), encodeTime(12, 0, 0))};
    PostingFacts complete = postedDate();
    complete.invoiceLines = {{105, 71, 9001, 80.0}, {201, 72, 9002, 55.5}};
    complete.ledgerLines = complete.invoiceLines;
    all.push_back({"complete", complete, two, {105, 201}, {}, CheckStatus::Ok});

    // Not posted: the residents who are due are listed, but only "not posted" is the problem.
    PostingFacts unposted = complete;
    unposted.markerTimes.clear();
    unposted.postingStarts.clear();
    unposted.summaries.clear();
    unposted.invoiceLines.clear();
    unposted.ledgerLines.clear();
    all.push_back(
        {"not posted", unposted, two, {105, 201}, {{Kind::NotPosted}}, CheckStatus::Critical});
    // Before its window has ended a date not posted is no problem yet.
    all.push_back({"not due yet", unposted, two, {105, 201}, {}, CheckStatus::Ok, {}, false});
    // After its window, while a session holds the posting lock or, on a cluster, the idle limit
    // after the window has not passed: not missed yet.
    all.push_back({"still running",
                   unposted,
                   two,
                   {105, 201},
                   {{.kind = Kind::StillRunning, .session = 4711}},
                   CheckStatus::Warning,
                   {},
                   true,
                   {.session = 4711}});
    all.push_back({"cluster, may still commit",
                   unposted,
                   two,
                   {105, 201},
                   {{Kind::NotPostedYet}},
                   CheckStatus::Warning,
                   {},
                   true,
                   {.clusterMayCommit = true}});

    // Posted after its window (by hand, say), without a posting-start row: worth a look only.
    PostingFacts late = complete;
    late.markerTimes = {encodeTime(14, 5, 1)};
    late.postingStarts.clear();
    all.push_back(
        {"posted late",
         late,
         two,
         {105, 201},
         {{Kind::NoPostingStart}, {Kind::PostedOutsideWindow, 0, 0, 0, 0, 0, encodeTime(14, 5, 1)}},
         CheckStatus::Warning});

    // Guests who entered on the date: before 06:00 (due), in the morning (not due), between the
    // afternoon limit and the posting (due), after the posting (not there yet), and a guest who
    // entered after the date.
    const Residents arrived = {
        resident(301, kDate, encodeTime(5, 59, 59)), resident(302, kDate, encodeTime(10, 0, 0)),
        resident(303, kDate, encodeTime(14, 0, 0)), resident(304, kDate, encodeTime(14, 7, 0)),
        resident(305, encodeDate(2023, 3, 15), encodeTime(9, 0, 0))};
    PostingFacts arrivals = postedDate();
    arrivals.invoiceLines = {{303, 1, 1, 50.0}};
    arrivals.ledgerLines = arrivals.invoiceLines;
    all.push_back({"arrivals on the date",
                   arrivals,
                   arrived,
                   {301, 303},
                   {{Kind::DueNotCharged, 301}},
                   CheckStatus::Critical});

    // Room 105 charged twice on the invoice side only; room 201's ledger line under another PF.
    PostingFacts lines = complete;
    lines.invoiceLines.push_back({105, 71, 9001, 80.0});
    lines.ledgerLines[1].pf = 99;
    all.push_back({"unmatched lines",
                   lines,
                   two,
                   {105, 201},
                   {{Kind::ChargedMoreThanOnce, 105, 2, 1},
                    {Kind::InvoiceWithoutLedger, 105, 1, 0, 71, 9001},
                    {Kind::InvoiceWithoutLedger, 201, 1, 0, 72, 9002},
                    {Kind::LedgerWithoutInvoice, 201, 1, 0, 99, 9002}},
                   CheckStatus::Critical});

    // Marked twice and never finished; a room charged that nobody lives in now.
    PostingFacts broken = complete;
    broken.markerTimes.push_back(encodeTime(14, 0, 2));
    broken.summaries.clear();
    broken.invoiceLines.push_back({410, 5, 5, 10.0});
    broken.ledgerLines.push_back({410, 5, 5, 10.0});
    all.push_back({"marked twice, unfinished",
                   broken,
                   two,
                   {105, 201},
                   {{Kind::MarkedMoreThanOnce, 0, 2}, {Kind::NoSummary}},
                   CheckStatus::Critical,
                   {410}});

    // A charge of a room that nobody lives in now needs nothing doing: the guest left.
    PostingFacts leftSince = complete;
    leftSince.invoiceLines.push_back({410, 5, 5, 10.0});
    leftSince.ledgerLines.push_back({410, 5, 5, 10.0});
    all.push_back({"charged, left since", leftSince, two, {105, 201}, {}, CheckStatus::Ok, {410}});

    // The guest of room 118 (invoice 5001) moved to room 999 after the posting: the guest is
    // followed by the invoice number, so 999 counts as charged. Room 120's guest has an invoice
    // number that was never charged, and 121's guest an invoice 0 like the charge of room 410:
    // invoice 0 follows no one.
    const Residents moved = {resident(999, encodeDate(2023, 3, 12), encodeTime(9, 0, 0), {5001}),
                             resident(120, encodeDate(2023, 3, 12), encodeTime(9, 0, 0), {5002}),
                             resident(121, encodeDate(2023, 3, 12), encodeTime(9, 0, 0), {})};
    PostingFacts movedFacts = postedDate();
    movedFacts.invoiceLines = {{118, 7, 5001, 80.0}, {410, 8, 0, 60.0}};
    movedFacts.ledgerLines = movedFacts.invoiceLines;
    all.push_back({"guests followed by invoice",
                   movedFacts,
                   moved,
                   {120, 121, 999},
                   {{Kind::DueNotCharged, 120}, {Kind::DueNotCharged, 121}},
                   CheckStatus::Critical,
                   {118, 410}});
    return all;
}

TEST(PostingCheck, JudgesTheFactsOfADate) {
    for (const Case& c : cases()) {
        SCOPED_TRACE(c.name);
        const PostingFindings f = judgePosting(c.facts, c.residents, c.windowEnded, c.underWay);
        EXPECT_EQ(f.dueRooms, c.due);
        EXPECT_EQ(f.problems, c.problems);
        EXPECT_EQ(f.chargedNotDueNow, c.chargedNotDueNow);
        EXPECT_EQ(f.status(), c.status);
    }
}

TEST(PostingCheck, ShowsEachRoomWithTheRoomItWasChargedUnder) {
    PostingFacts facts = postedDate();
    facts.invoiceLines = {{118, 7, 5001, 80.0}};
    facts.ledgerLines = facts.invoiceLines;
    const PostingFindings f = judgePosting(
        facts, {resident(999, encodeDate(2023, 3, 12), encodeTime(9, 0, 0), {4000, 5001})});
    EXPECT_EQ(f.status(), CheckStatus::Ok);
    EXPECT_EQ(f.chargedUnderAnotherRoom, std::vector<int>{999});
    ASSERT_EQ(f.rooms.size(), 2u);
    const CheckedRoom& left = f.rooms[0];
    EXPECT_EQ(std::tie(left.room, left.residentNow, left.due, left.charged, left.chargedAsRoom,
                       left.invoiceLines, left.ledgerLines, left.invoiceAmount),
              std::make_tuple(118, false, false, true, 0, 1, 1, 80.0));
    const CheckedRoom& now = f.rooms[1];
    EXPECT_EQ(std::tie(now.room, now.residentNow, now.due, now.charged, now.chargedAsRoom,
                       now.invoiceLines, now.ledgerLines, now.invoiceAmount),
              std::make_tuple(999, true, true, true, 118, 0, 0, 0.0));
}

}  // namespace
}  // namespace wadrin
