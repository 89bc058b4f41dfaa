// Judging the facts of a posted date, without a server: which rooms were due, and what is wrong.
#include <gtest/gtest.h>

#include "base/DateTime.h"
#include "posting/PostingCheck.h"

namespace wadrin {
namespace {

using Kind = PostingProblem::Kind;
using Line = PostingFacts::Line;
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

PostingFacts::Resident resident(int room, DateTimeValue entered, DateTimeValue earliestEntry) {
    return {room, entered, earliestEntry};
}

struct Case {
    const char* name;
    PostingFacts facts;
    std::vector<int> due;
    std::vector<PostingProblem> problems;
    std::vector<int> chargedNotDueNow = {};
};

std::vector<Case> cases() {
    std::vector<Case> all;

    PostingFacts complete = postedDate();
    complete.residents = {resident(105, encodeDate(2023, 3, 13), encodeTime(22, 10, 0)),
                          resident(201, encodeDate(2023, 3, 10), encodeTime(12, 0, 0))};
    complete.invoiceLines = {{105, 71, 9001, 80.0}, {201, 72, 9002, 55.5}};
    complete.ledgerLines = complete.invoiceLines;
    all.push_back({"complete", complete, {105, 201}, {}});

    // Not posted: the residents who are due are listed, but only "not posted" is the problem.
    PostingFacts unposted = complete;
    unposted.markerTimes.clear();
    unposted.postingStarts.clear();
    unposted.summaries.clear();
    unposted.invoiceLines.clear();
    unposted.ledgerLines.clear();
    all.push_back({"not posted", unposted, {105, 201}, {{Kind::NotPosted}}});

    // Guests who entered on the date: before 06:00 (due), in the morning (not due), between the
    // afternoon limit and the posting (due), after the posting (not there yet), and a guest who
    // entered after the date.
    PostingFacts arrivals = postedDate();
    arrivals.residents = {
        resident(301, kDate, encodeTime(5, 59, 59)), resident(302, kDate, encodeTime(10, 0, 0)),
        resident(303, kDate, encodeTime(14, 0, 0)), resident(304, kDate, encodeTime(14, 7, 0)),
        resident(305, encodeDate(2023, 3, 15), encodeTime(9, 0, 0))};
    arrivals.invoiceLines = {{303, 1, 1, 50.0}};
    arrivals.ledgerLines = arrivals.invoiceLines;
    all.push_back({"arrivals on the date", arrivals, {301, 303}, {{Kind::DueNotCharged, 301}}});

    // Room 105 charged twice on the invoice side only; room 201's ledger line under another PF.
    PostingFacts lines = complete;
    lines.invoiceLines.push_back({105, 71, 9001, 80.0});
    lines.ledgerLines[1].pf = 99;
    all.push_back({"unmatched lines",
                   lines,
                   {105, 201},
                   {{Kind::ChargedMoreThanOnce, 105, 2, 1},
                    {Kind::InvoiceWithoutLedger, 105, 1, 0, 71, 9001},
                    {Kind::InvoiceWithoutLedger, 201, 1, 0, 72, 9002},
                    {Kind::LedgerWithoutInvoice, 201, 1, 0, 99, 9002}}});

    // Marked twice and never finished; a room charged that nobody lives in now.
    PostingFacts broken = complete;
    broken.markerTimes.push_back(encodeTime(14, 0, 2));
    broken.summaries.clear();
    broken.invoiceLines.push_back({410, 5, 5, 10.0});
    broken.ledgerLines.push_back({410, 5, 5, 10.0});
    all.push_back({"marked twice, unfinished",
                   broken,
                   {105, 201},
                   {{Kind::MarkedMoreThanOnce, 0, 2}, {Kind::NoSummary}},
                   {410}});
    return all;
}

TEST(PostingCheck, JudgesTheFactsOfADate) {
    for (const Case& c : cases()) {
        SCOPED_TRACE(c.name);
        const PostingFindings f = judgePosting(c.facts);
        EXPECT_EQ(f.dueRooms, c.due);
        EXPECT_EQ(f.problems, c.problems);
        EXPECT_EQ(f.chargedNotDueNow, c.chargedNotDueNow);
        EXPECT_EQ(f.consistent(), c.problems.empty());
    }
}

}  // namespace
}  // namespace wadrin
