#pragma once

#include <QString>
#include <vector>

#include "base/DateTime.h"

namespace wadrin {

class Session;

// What the database holds about the posting of one date, read without writing anything.
struct PostingFacts {
    struct TraceRow {
        QString operation;
        QString computer;
        QString roomNo;
        DateTimeValue time = 0;
    };
    // The first resident row of a room, as the posting run reads the resident list.
    struct Resident {
        int room = 0;
        DateTimeValue entryDate = 0;
        DateTimeValue earliestEntry = 0;  // over all of the room's TenantD rows
    };
    // One room-rent line (service code 1) of the date in InvDetails or NewDaily.
    struct Line {
        int room = 0;
        int pf = 0;
        int invoiceNo = 0;
        double amount = 0.0;  // Total of the invoice line, DEBIT of the ledger line
    };

    DateTimeValue date = 0;
    std::vector<DateTimeValue> markerTimes;  // the XTime of each DailyRate row of the date
    std::vector<TraceRow> postingStarts;
    std::vector<TraceRow> summaries;
    std::vector<Resident> residents;  // the resident list of now, ascending by room
    std::vector<Line> invoiceLines;
    std::vector<Line> ledgerLines;
};

// Reads the facts of one date: its DailyRate rows, the posting-start and summary rows of the
// trace, the resident list of now, and the date's room-rent lines in InvDetails and NewDaily.
// Reads only; raises the database's error when a table cannot be read.
PostingFacts readPostingFacts(Session& session, DateTimeValue date);

// What is wrong with the posting of a date. Each finding about a room names it.
struct PostingProblem {
    enum class Kind {
        NotPosted,             // no DailyRate row
        MarkedMoreThanOnce,    // count: the DailyRate rows of the date
        NoPostingStart,        // marked, but no posting-start row in the trace
        NoSummary,             // marked, but no summary row: the posting did not finish
        SummedMoreThanOnce,    // count: the summary rows of the date
        DueNotCharged,         // room: its rent is due and it has no line of the date
        ChargedMoreThanOnce,   // room; count: invoice lines, otherCount: ledger lines
        InvoiceWithoutLedger,  // room, pf, invoiceNo; count: lines without their partner
        LedgerWithoutInvoice,  // room, pf, invoiceNo; count: lines without their partner
    };
    Kind kind;
    int room = 0;
    int count = 0;
    int otherCount = 0;
    int pf = 0;
    int invoiceNo = 0;

    bool operator==(const PostingProblem&) const = default;
};

// The findings about one date.
struct PostingFindings {
    bool posted = false;
    // Rooms whose rent is due for the date by the resident list of now, ascending. Rows of guests
    // who entered after the date, or on it after the posting, are left out.
    std::vector<int> dueRooms;
    // Rooms with at least one invoice or ledger line of the date, ascending.
    std::vector<int> chargedRooms;
    // Charged rooms that are not due by the resident list of now: guests who left or moved
    // since the posting look like this, so they are told but are no problem.
    std::vector<int> chargedNotDueNow;
    double invoiceTotal = 0.0;
    double ledgerTotal = 0.0;
    std::vector<PostingProblem> problems;

    // Posted, and nothing wrong.
    bool consistent() const { return posted && problems.empty(); }
};

// Judges the facts: whether the date is posted, whether every room that is due was charged once
// with one invoice line and its ledger line.
PostingFindings judgePosting(const PostingFacts& facts);

}  // namespace wadrin
