#include "posting/PostingCheck.h"

#include <limits>
#include <map>
#include <set>
#include <tuple>
#include <unordered_map>

#include "db/Session.h"
#include "db/Statement.h"
#include "posting/NightRules.h"
#include "posting/PostingReadiness.h"
#include "trace/OperationTrace.h"

namespace wadrin {

namespace {

// Each read below has a statement object of its own on the session's connection, so the check
// leaves the poster's eight alone.

// The posting-start and summary rows that the poster wrote on the date. The server narrows the
// rows down; the texts are compared exactly here, since the latin1 collation of the trace
// columns takes some bytes of the Arabic texts for others.
void readTraceRows(Session& session, PostingFacts& facts) {
    Statement q(session.MyConnection1, QStringLiteral("PostingCheck"));
    q.reset({u"SELECT Operator, XTime, Operation, PC, RoomNo FROM Traceop",
             u"WHERE XDate = :X1 AND Operation IN (:X2, :X3) ORDER BY XTime"});
    q.param("X1").setDate(facts.date);
    q.param("X2").setString(trace_text::kPostingStartAction);
    q.param("X3").setString(trace_text::kSummaryAction);
    q.Open();
    for (; !q.Eof(); q.Next()) {
        if (q.field("Operator").asString() != QStringLiteral("Auto")) continue;
        PostingFacts::TraceRow row{q.field("Operation").asString(), q.field("PC").asString(),
                                   q.field("RoomNo").asString(), q.field("XTime").asDateTime()};
        if (row.operation == trace_text::kPostingStartAction)
            facts.postingStarts.push_back(row);
        else if (row.operation == trace_text::kSummaryAction)
            facts.summaries.push_back(row);
    }
}

std::unordered_map<int, DateTimeValue> readEarliestEntryTimes(Session& session) {
    Statement q(session.MyConnection1, QStringLiteral("PostingCheck"));
    q.reset({u"SELECT RoomNo, MIN(ETime) AS MinTime FROM TenantD GROUP BY RoomNo"});
    q.Open();
    std::unordered_map<int, DateTimeValue> earliest;
    for (; !q.Eof(); q.Next())
        earliest[q.field("RoomNo").asInteger()] = q.field("MinTime").asDateTime();
    return earliest;
}

// The resident list exactly as the posting run reads it, so that a room's first row is the one
// the run would take; like the run, rows of room 0 are not taken.
std::vector<PostingFacts::Resident> readResidents(Session& session) {
    const std::unordered_map<int, DateTimeValue> earliest = readEarliestEntryTimes(session);
    Statement q(session.MyConnection1, QStringLiteral("PostingCheck"));
    q.reset({u"Select Distinct(RoomNo), AgencyID, PF, Single, EnterD, accno",
             u"From TenantD Where RoomNo in ( Select room from price )and GuestType=0 order By "
             u"RoomNo"});
    q.Open();
    std::vector<PostingFacts::Resident> residents;
    int previousRoom = 0;
    for (; !q.Eof(); q.Next()) {
        const int room = q.field("RoomNo").asInteger();
        if (room == previousRoom) continue;
        previousRoom = room;
        const auto found = earliest.find(room);
        residents.push_back(
            {room, q.field("EnterD").asDateTime(), found == earliest.end() ? 0.0 : found->second});
    }
    return residents;
}

std::vector<PostingFacts::Line> readInvoiceLines(Session& session, DateTimeValue date) {
    Statement q(session.MyConnection1, QStringLiteral("PostingCheck"));
    q.reset({u"SELECT ROOM, PF, Invoce_No, Total FROM InvDetails",
             u"WHERE XDate = :X1 AND servcode = 1"});
    q.param("X1").setDate(date);
    q.Open();
    std::vector<PostingFacts::Line> lines;
    for (; !q.Eof(); q.Next())
        lines.push_back({q.field("ROOM").asInteger(), q.field("PF").asInteger(),
                         q.field("Invoce_No").asInteger(), q.field("Total").asFloat()});
    return lines;
}

std::vector<PostingFacts::Line> readLedgerLines(Session& session, DateTimeValue date) {
    Statement q(session.MyConnection1, QStringLiteral("PostingCheck"));
    q.reset({u"SELECT Room, PF, Invoce_No, DEBIT FROM NewDaily",
             u"WHERE XDate = :X1 AND ServCode = 1"});
    q.param("X1").setDate(date);
    q.Open();
    std::vector<PostingFacts::Line> lines;
    for (; !q.Eof(); q.Next())
        lines.push_back({q.field("Room").asInteger(), q.field("PF").asInteger(),
                         q.field("Invoce_No").asInteger(), q.field("DEBIT").asFloat()});
    return lines;
}

// Whether the room's first resident row owes the date's rent, as the posting would have judged
// it. A guest who entered after the date, or on it after the posting was marked, was not there
// when the date was posted.
bool dueFor(const PostingFacts::Resident& r, DateTimeValue date,
            const std::vector<DateTimeValue>& markerTimes) {
    if (r.entryDate > date) return false;
    if (r.entryDate == date && !markerTimes.empty() &&
        datetime::millisecondsOfDay(r.earliestEntry) >
            datetime::millisecondsOfDay(markerTimes.front()))
        return false;
    return rules::isRentDue(r.entryDate, date, r.earliestEntry);
}

}  // namespace

PostingFacts readPostingFacts(Session& session, DateTimeValue date) {
    PostingFacts facts;
    facts.date = datetime::datePart(date);
    facts.markerTimes = readMarkerTimes(session, facts.date);
    readTraceRows(session, facts);
    facts.residents = readResidents(session);
    facts.invoiceLines = readInvoiceLines(session, facts.date);
    facts.ledgerLines = readLedgerLines(session, facts.date);
    return facts;
}

PostingFindings judgePosting(const PostingFacts& facts) {
    using Kind = PostingProblem::Kind;
    PostingFindings f;
    f.posted = !facts.markerTimes.empty();

    if (!f.posted) {
        f.problems.push_back({Kind::NotPosted});
    } else {
        const int markers = static_cast<int>(facts.markerTimes.size());
        if (markers > 1) f.problems.push_back({Kind::MarkedMoreThanOnce, 0, markers});
        if (facts.postingStarts.empty()) f.problems.push_back({Kind::NoPostingStart});
        if (facts.summaries.empty()) f.problems.push_back({Kind::NoSummary});
        const int summaries = static_cast<int>(facts.summaries.size());
        if (summaries > 1) f.problems.push_back({Kind::SummedMoreThanOnce, 0, summaries});
    }

    for (const auto& r : facts.residents)
        if (dueFor(r, facts.date, facts.markerTimes)) f.dueRooms.push_back(r.room);

    // Lines per room, and per room, PF and invoice number: an invoice line and its ledger line
    // agree on all three.
    std::map<int, std::pair<int, int>> linesPerRoom;     // invoice lines, ledger lines
    std::map<std::tuple<int, int, int>, int> unmatched;  // invoice lines minus ledger lines
    for (const auto& l : facts.invoiceLines) {
        ++linesPerRoom[l.room].first;
        ++unmatched[{l.room, l.pf, l.invoiceNo}];
        f.invoiceTotal += l.amount;
    }
    for (const auto& l : facts.ledgerLines) {
        ++linesPerRoom[l.room].second;
        --unmatched[{l.room, l.pf, l.invoiceNo}];
        f.ledgerTotal += l.amount;
    }
    for (const auto& [room, lines] : linesPerRoom) f.chargedRooms.push_back(room);

    const std::set<int> due(f.dueRooms.begin(), f.dueRooms.end());
    const std::set<int> charged(f.chargedRooms.begin(), f.chargedRooms.end());
    for (int room : charged)
        if (!due.count(room)) f.chargedNotDueNow.push_back(room);

    // Per room, in ascending order: not charged although due, charged more than once, lines
    // without their partner.
    std::set<int> rooms = charged;
    if (f.posted) rooms.insert(due.begin(), due.end());
    constexpr int kLeast = std::numeric_limits<int>::min();
    for (int room : rooms) {
        if (f.posted && due.count(room) && !charged.count(room))
            f.problems.push_back({Kind::DueNotCharged, room});
        const auto lines = linesPerRoom.find(room);
        if (lines == linesPerRoom.end()) continue;
        const auto [invoices, ledgers] = lines->second;
        if (invoices > 1 || ledgers > 1)
            f.problems.push_back({Kind::ChargedMoreThanOnce, room, invoices, ledgers});
        for (auto it = unmatched.lower_bound({room, kLeast, kLeast});
             it != unmatched.end() && std::get<0>(it->first) == room; ++it) {
            const auto [r, pf, invoiceNo] = it->first;
            if (it->second > 0)
                f.problems.push_back(
                    {Kind::InvoiceWithoutLedger, room, it->second, 0, pf, invoiceNo});
            if (it->second < 0)
                f.problems.push_back(
                    {Kind::LedgerWithoutInvoice, room, -it->second, 0, pf, invoiceNo});
        }
    }
    return f;
}

}  // namespace wadrin
