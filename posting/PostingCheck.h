#pragma once

#include <QString>
#include <vector>

#include "base/DateTime.h"
#include "posting/PostingInputs.h"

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
    // A room of the resident list of now, with its first resident row, as the posting reads it.
    struct Resident {
        int room = 0;
        DateTimeValue entryDate = 0;
        DateTimeValue earliestEntry = 0;  // over all of the room's TenantD rows
        // The invoice numbers of the room's TenantD rows other than 0, ascending: a charge carries
        // its guest's invoice number, so a guest who moved since is found by it in the new room.
        std::vector<int> invoiceNos = {};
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
    std::vector<Line> invoiceLines;
    std::vector<Line> ledgerLines;
};

// The facts of every date from the first through the last, and the resident list of now that
// tells which rooms were due.
struct CheckedDates {
    std::vector<PostingFacts::Resident> residents;  // ascending by room
    std::vector<PostingFacts> dates;                // one for each date, ascending
};

// Reads the facts of the dates from first through last: their DailyRate rows, the posting-start
// and summary rows of the trace, their room-rent lines in InvDetails and NewDaily, and the
// resident list of now, read as the posting reads it, in slices of roomsPerSlice rooms. The same
// few statements however many dates the range holds. Reads only; raises the database's error
// when a table cannot be read.
CheckedDates readPostingFacts(Session& session, DateTimeValue first, DateTimeValue last,
                              int roomsPerSlice = kRoomsPerSlice);

// One room of a checked date: resident now, or charged for the date, or both.
struct CheckedRoom {
    int room = 0;
    bool residentNow = false;  // in the resident list of now
    bool due = false;          // its rent is due for the date by the resident list of now
    // Charged for the date: the room has a line of the date, or one of its residents' invoice
    // numbers has (a guest who moved since the posting).
    bool charged = false;
    // The room whose line carries the invoice number of a resident of this room, when this room
    // has no line of its own; 0 otherwise.
    int chargedAsRoom = 0;
    int invoiceLines = 0;
    int ledgerLines = 0;
    double invoiceAmount = 0.0;
    double ledgerAmount = 0.0;
};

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
        PostedOutsideWindow,   // time: when the date was marked, outside the posting window
        StillRunning,          // session: unposted, but that session holds the posting lock
        NotPostedYet,          // unposted on a cluster node, within the idle limit after the
                               // window's end: a posting on another node may still commit
    };
    Kind kind;
    int room = 0;
    int count = 0;
    int otherCount = 0;
    int pf = 0;
    int invoiceNo = 0;
    DateTimeValue time = 0;
    unsigned long session = 0;

    bool operator==(const PostingProblem&) const = default;
};

// How a finding counts for a monitoring system: the exit codes of its plugins.
enum class CheckStatus { Ok = 0, Warning = 1, Critical = 2, Unknown = 3 };

// Money charged wrong, or a date that should be posted and is not, is critical; what costs no
// money but needs a look (a posting that did not record its start or end, or was made outside
// its window) is a warning.
CheckStatus statusOf(PostingProblem::Kind kind);

// The findings about one date.
struct PostingFindings {
    bool posted = false;
    // Whether the date's posting window has ended; an unposted date is a problem only then.
    bool windowEnded = true;
    // Rooms whose rent is due for the date by the resident list of now, ascending. Rows of guests
    // who entered after the date, or on it after the posting, are left out.
    std::vector<int> dueRooms;
    // Rooms with at least one invoice or ledger line of the date, ascending.
    std::vector<int> chargedRooms;
    // Charged rooms that are not due by the resident list of now: guests who left or moved
    // since the posting look like this. Nothing needs doing; the report shows them.
    std::vector<int> chargedNotDueNow;
    // Due rooms without a line of their own whose resident's invoice was charged under another
    // room: guests who moved since the posting.
    std::vector<int> chargedUnderAnotherRoom;
    // Every room that is resident now or was charged, ascending.
    std::vector<CheckedRoom> rooms;
    double invoiceTotal = 0.0;
    double ledgerTotal = 0.0;
    std::vector<PostingProblem> problems;

    // Posted, and nothing wrong.
    bool consistent() const { return posted && problems.empty(); }
    // The worst of the problems.
    CheckStatus status() const;
};

// A posting of an unposted date that may still be under way at or after its window's end: one
// that began inside the window and runs on, or whose session was lost while holding the lock.
struct PostingUnderWay {
    // The server session that holds the posting lock now; 0 when none does.
    unsigned long session = 0;
    // On a cluster node, where the lock of one node does not show a posting on another: the
    // posting's idle limit after the window's end has not passed yet, so a posting may still
    // commit.
    bool clusterMayCommit = false;
};

// What is under way for the date at the moment now (the server's clock and time zone as the
// posting's): nothing for a date other than today, or before today's window has ended.
PostingUnderWay readPostingUnderWay(Session& session, DateTimeValue date, DateTimeValue now);

// Judges the facts of a date against the resident list of now: whether the date is posted,
// whether every room that is due was charged once with one invoice line and its ledger line. An
// unposted date whose window has ended is a warning, not a miss, while a posting may still be
// under way. A due room counts as charged when it has a line of the date, or when the invoice
// number of one of its residents has one (the guest moved since the posting).
PostingFindings judgePosting(const PostingFacts& facts,
                             const std::vector<PostingFacts::Resident>& residents,
                             bool windowEnded = true, const PostingUnderWay& underWay = {});

}  // namespace wadrin
