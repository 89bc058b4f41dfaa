#include "posting/PostingCheck.h"

#include <algorithm>
#include <limits>
#include <map>
#include <tuple>
#include <unordered_map>

#include "db/Session.h"
#include "db/Statement.h"
#include "posting/HotelTables.h"
#include "posting/NightRules.h"
#include "posting/PostingInputs.h"
#include "posting/PostingLock.h"
#include "posting/PostingReadiness.h"
#include "posting/PostingWindow.h"
#include "trace/OperationTrace.h"

namespace wadrin {

namespace {

// Each read below has a statement object of its own on the session's connection, so the check
// leaves the poster's eight alone.

// The facts of each date of the range, found by a date that a row carries; nullptr for a date
// outside it.
class DatesOfRange {
  public:
    DatesOfRange(std::vector<PostingFacts>& dates) : dates_(dates) {}
    PostingFacts* find(DateTimeValue date) {
        if (dates_.empty()) return nullptr;
        const double offset = datetime::datePart(date) - dates_.front().date;
        if (offset < 0 || offset >= static_cast<double>(dates_.size())) return nullptr;
        return &dates_[static_cast<std::size_t>(offset)];
    }

  private:
    std::vector<PostingFacts>& dates_;
};

void readMarkerTimes(Session& session, DateTimeValue first, DateTimeValue last,
                     DatesOfRange& dates) {
    for (const Marker& m : readMarkers(session, first, last))
        if (PostingFacts* f = dates.find(m.date)) f->markerTimes.push_back(m.time);
}

// The posting-start and summary rows that the poster wrote on the dates. The server narrows the
// rows down; the texts are compared exactly here, since the latin1 collation of the trace
// columns takes some bytes of the Arabic texts for others.
void readTraceRows(Session& session, DateTimeValue first, DateTimeValue last, DatesOfRange& dates) {
    Statement q(session.connection, QStringLiteral("PostingCheck"));
    q.reset(
        u"reading the operation trace",
        {u"SELECT Operator, XDate, XTime, Operation, PC, RoomNo FROM Traceop",
         u"WHERE XDate BETWEEN :X1 AND :X2 AND Operation IN (:X3, :X4)", u"ORDER BY XDate, XTime"});
    q.param("X1").setDate(first);
    q.param("X2").setDate(last);
    q.param("X3").setString(trace_text::kPostingStartAction);
    q.param("X4").setString(trace_text::kSummaryAction);
    q.open();
    for (; !q.atEnd(); q.next()) {
        if (q.field("Operator").asString() != trace_text::kOperator) continue;
        PostingFacts* facts = dates.find(q.field("XDate").asDateTime());
        if (!facts) continue;
        PostingFacts::TraceRow row{q.field("Operation").asString(), q.field("PC").asString(),
                                   q.field("RoomNo").asString(), q.field("XTime").asDateTime()};
        if (row.operation == trace_text::kPostingStartAction)
            facts->postingStarts.push_back(row);
        else if (row.operation == trace_text::kSummaryAction)
            facts->summaries.push_back(row);
    }
}

// The rooms of the resident list as the posting charges them, each with its earliest entry time
// and its guests' invoice numbers: read as the posting reads them, a slice of rooms at a time.
std::vector<PostingFacts::Resident> readResidents(Session& session, int roomsPerSlice) {
    Statement q(session.connection, QStringLiteral("PostingCheck"));
    PostingInputsReader reader(q);
    std::vector<PostingFacts::Resident> residents;
    int residentRows = 0;
    for (const RoomRange& slice : reader.slices(roomsPerSlice)) {
        PostingInputs in = reader.readResidents(slice, residentRows > 0);
        residentRows += in.residentRows;
        for (const ResidentRoom& r : in.residents) {
            auto invoices = in.guestInvoiceNumbers.find(r.room);
            residents.push_back({r.room, r.entryDate, in.earliestEntryOf(r.room),
                                 invoices == in.guestInvoiceNumbers.end()
                                     ? std::vector<int>{}
                                     : std::move(invoices->second)});
        }
    }
    return residents;
}

void readInvoiceLines(Session& session, DateTimeValue first, DateTimeValue last,
                      DatesOfRange& dates) {
    Statement q(session.connection, QStringLiteral("PostingCheck"));
    q.reset(u"reading the posted invoice lines",
            {u"SELECT XDate, ROOM, PF, Invoce_No, Total FROM InvDetails",
             u"WHERE XDate BETWEEN :X1 AND :X2 AND servcode = :X3"});
    q.param("X1").setDate(first);
    q.param("X2").setDate(last);
    q.param("X3").setInteger(hotel_tables::kRoomRentServiceCode);
    q.open();
    for (; !q.atEnd(); q.next())
        if (PostingFacts* f = dates.find(q.field("XDate").asDateTime()))
            f->invoiceLines.push_back({q.field("ROOM").asInteger(), q.field("PF").asInteger(),
                                       q.field("Invoce_No").asInteger(),
                                       q.field("Total").asFloat()});
}

void readLedgerLines(Session& session, DateTimeValue first, DateTimeValue last,
                     DatesOfRange& dates) {
    Statement q(session.connection, QStringLiteral("PostingCheck"));
    q.reset(u"reading the posted ledger lines",
            {u"SELECT XDate, Room, PF, Invoce_No, DEBIT FROM NewDaily",
             u"WHERE XDate BETWEEN :X1 AND :X2 AND ServCode = :X3"});
    q.param("X1").setDate(first);
    q.param("X2").setDate(last);
    q.param("X3").setInteger(hotel_tables::kRoomRentServiceCode);
    q.open();
    for (; !q.atEnd(); q.next())
        if (PostingFacts* f = dates.find(q.field("XDate").asDateTime()))
            f->ledgerLines.push_back({q.field("Room").asInteger(), q.field("PF").asInteger(),
                                      q.field("Invoce_No").asInteger(),
                                      q.field("DEBIT").asFloat()});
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

CheckedDates readPostingFacts(Session& session, DateTimeValue first, DateTimeValue last,
                              int roomsPerSlice) {
    first = datetime::datePart(first);
    last = datetime::datePart(last);
    CheckedDates checked;
    for (DateTimeValue d = first; d <= last; d += 1) {
        checked.dates.emplace_back();
        checked.dates.back().date = d;
    }
    DatesOfRange dates(checked.dates);
    readMarkerTimes(session, first, last, dates);
    readTraceRows(session, first, last, dates);
    checked.residents = readResidents(session, roomsPerSlice);
    readInvoiceLines(session, first, last, dates);
    readLedgerLines(session, first, last, dates);
    return checked;
}

PostingUnderWay readPostingUnderWay(Session& session, DateTimeValue date, DateTimeValue now) {
    PostingUnderWay underWay;
    if (datetime::datePart(date) != datetime::datePart(now) ||
        !posting_window::isOver(datetime::timePart(now)))
        return underWay;
    underWay.session = postingLockHolder(session);
    if (session.connection.isClusterNode())
        underWay.clusterMayCommit =
            !posting_window::isOver(datetime::timePart(now) - kPostingIdleLimit.count() * 1000 /
                                                                  datetime::kMillisecondsPerDay);
    return underWay;
}

CheckStatus statusOf(PostingProblem::Kind kind) {
    using Kind = PostingProblem::Kind;
    switch (kind) {
        case Kind::NoPostingStart:
        case Kind::NoSummary:
        case Kind::PostedOutsideWindow:
        case Kind::StillRunning:
        case Kind::NotPostedYet:
            return CheckStatus::Warning;
        case Kind::NotPosted:
        case Kind::MarkedMoreThanOnce:
        case Kind::SummedMoreThanOnce:
        case Kind::DueNotCharged:
        case Kind::ChargedMoreThanOnce:
        case Kind::InvoiceWithoutLedger:
        case Kind::LedgerWithoutInvoice:
            break;
    }
    return CheckStatus::Critical;
}

CheckStatus PostingFindings::status() const {
    CheckStatus worst = CheckStatus::Ok;
    for (const PostingProblem& p : problems) worst = std::max(worst, statusOf(p.kind));
    return worst;
}

namespace {

using Kind = PostingProblem::Kind;

// What the marker and the trace rows say: whether the date is posted, and once, with its start
// and summary, inside the window; an unposted date whose window ended may still be under way.
void judgeMarkers(PostingFindings& f, const PostingFacts& facts, const PostingUnderWay& underWay) {
    if (!f.posted) {
        if (f.windowEnded && underWay.session != 0)
            f.problems.push_back({.kind = Kind::StillRunning, .session = underWay.session});
        else if (f.windowEnded && underWay.clusterMayCommit)
            f.problems.push_back({Kind::NotPostedYet});
        else if (f.windowEnded)
            f.problems.push_back({Kind::NotPosted});
        return;
    }
    const int markers = static_cast<int>(facts.markerTimes.size());
    if (markers > 1) f.problems.push_back({Kind::MarkedMoreThanOnce, 0, markers});
    if (facts.postingStarts.empty()) f.problems.push_back({Kind::NoPostingStart});
    if (facts.summaries.empty()) f.problems.push_back({Kind::NoSummary});
    const int summaries = static_cast<int>(facts.summaries.size());
    if (summaries > 1) f.problems.push_back({Kind::SummedMoreThanOnce, 0, summaries});
    if (!posting_window::contains(facts.markerTimes.front()))
        f.problems.push_back({Kind::PostedOutsideWindow, 0, 0, 0, 0, 0, facts.markerTimes.front()});
}

// The date's lines per room, and per room, PF and invoice number, where an invoice line and its
// ledger line agree on all three: invoice lines minus ledger lines.
struct LineTally {
    std::map<int, CheckedRoom> byRoom;
    std::map<std::tuple<int, int, int>, int> unmatched;
    std::map<int, int> roomOfInvoice;  // a room charged under the invoice number

    CheckedRoom& room(int number) {
        CheckedRoom& r = byRoom[number];
        r.room = number;
        return r;
    }
};

LineTally tallyLines(PostingFindings& f, const PostingFacts& facts) {
    LineTally tally;
    for (const auto& l : facts.invoiceLines) {
        CheckedRoom& r = tally.room(l.room);
        ++r.invoiceLines;
        r.invoiceAmount += l.amount;
        ++tally.unmatched[{l.room, l.pf, l.invoiceNo}];
        f.invoiceTotal += l.amount;
        if (l.invoiceNo != 0) tally.roomOfInvoice.try_emplace(l.invoiceNo, l.room);
    }
    for (const auto& l : facts.ledgerLines) {
        CheckedRoom& r = tally.room(l.room);
        ++r.ledgerLines;
        r.ledgerAmount += l.amount;
        --tally.unmatched[{l.room, l.pf, l.invoiceNo}];
        f.ledgerTotal += l.amount;
        if (l.invoiceNo != 0) tally.roomOfInvoice.try_emplace(l.invoiceNo, l.room);
    }
    for (auto& [room, r] : tally.byRoom) {
        r.charged = true;
        f.chargedRooms.push_back(room);
    }
    return tally;
}

// Which resident rooms are due, and which of those not charged under their own number were
// charged under another: the guest is followed by invoice number, so a guest who moved since the
// posting counts as charged under the room they had then.
void judgeResidents(PostingFindings& f, LineTally& tally, const PostingFacts& facts,
                    const std::vector<PostingFacts::Resident>& residents) {
    for (const auto& resident : residents) {
        CheckedRoom& r = tally.room(resident.room);
        r.residentNow = true;
        r.due = dueFor(resident, facts.date, facts.markerTimes);
        if (r.due) f.dueRooms.push_back(resident.room);
        if (r.charged) continue;
        for (int invoiceNo : resident.invoiceNos)
            if (const auto found = tally.roomOfInvoice.find(invoiceNo);
                found != tally.roomOfInvoice.end()) {
                r.charged = true;
                r.chargedAsRoom = found->second;
                if (r.due) f.chargedUnderAnotherRoom.push_back(resident.room);
                break;
            }
    }
    std::sort(f.dueRooms.begin(), f.dueRooms.end());
    std::sort(f.chargedUnderAnotherRoom.begin(), f.chargedUnderAnotherRoom.end());
}

// Per room, in ascending order: not charged although due, charged more than once, lines without
// their partner.
void judgeRooms(PostingFindings& f, const LineTally& tally) {
    constexpr int kLeast = std::numeric_limits<int>::min();
    for (const auto& [room, r] : tally.byRoom) {
        f.rooms.push_back(r);
        if (r.invoiceLines + r.ledgerLines > 0 && !r.due) f.chargedNotDueNow.push_back(room);
        if (f.posted && r.due && !r.charged) f.problems.push_back({Kind::DueNotCharged, room});
        if (r.invoiceLines > 1 || r.ledgerLines > 1)
            f.problems.push_back({Kind::ChargedMoreThanOnce, room, r.invoiceLines, r.ledgerLines});
        for (auto it = tally.unmatched.lower_bound({room, kLeast, kLeast});
             it != tally.unmatched.end() && std::get<0>(it->first) == room; ++it) {
            const int pf = std::get<1>(it->first);
            const int invoiceNo = std::get<2>(it->first);
            if (it->second > 0)
                f.problems.push_back(
                    {Kind::InvoiceWithoutLedger, room, it->second, 0, pf, invoiceNo});
            if (it->second < 0)
                f.problems.push_back(
                    {Kind::LedgerWithoutInvoice, room, -it->second, 0, pf, invoiceNo});
        }
    }
}

}  // namespace

PostingFindings judgePosting(const PostingFacts& facts,
                             const std::vector<PostingFacts::Resident>& residents, bool windowEnded,
                             const PostingUnderWay& underWay) {
    PostingFindings f;
    f.posted = !facts.markerTimes.empty();
    f.windowEnded = windowEnded;
    judgeMarkers(f, facts, underWay);
    LineTally tally = tallyLines(f, facts);
    judgeResidents(f, tally, facts, residents);
    judgeRooms(f, tally);
    return f;
}

}  // namespace wadrin
