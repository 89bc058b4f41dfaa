/*
 * Reads the tables one posting run needs for one slice of rooms into a PostingInputs value and
 * answers price and tenant questions from it. One Statement is shared by every read: each reader
 * resets it with its own SQL, and read and readResidents close it when done. readRoomPrices must
 * run before readTenants, since a tenant row counts as resident only when its room already has a
 * price row. Duplicate rows never fail a read: the first value is kept and a differing later one
 * is recorded in a disagreeing set.
 */
#include "posting/PostingInputs.h"

#include <algorithm>
#include <cmath>
#include <cstdint>

#include "db/Statement.h"
#include "posting/HotelTables.h"
#include "posting/NightRules.h"

namespace wadrin {

namespace {

// The fallback takes the map's mapped type, so a missing key yields a value of the same type as a
// found one.
template <typename Map, typename Key>
auto valueOr(const Map& map, const Key& key, decltype(map.begin()->second) otherwise) {
    const auto it = map.find(key);
    return it == map.end() ? otherwise : it->second;
}

// Keeps the first value of each key; a later value that differs from it marks the key.
template <typename Map, typename Key, typename Value, typename Marks>
void keepFirst(Map& map, const Key& key, const Value& value, Marks& disagreeing) {
    // An equal duplicate leaves no mark; only a differing value flags the key, and the stored
    // value stays the first.
    const auto [it, added] = map.try_emplace(key, value);
    if (!added && !(it->second == value)) disagreeing.insert(key);
}

// The room range's bounds as a statement binds them.
void bindRange(Statement& q, const RoomRange& rooms) {
    q.param("X1").setInteger(rooms.first);
    q.param("X2").setInteger(rooms.last);
}

}  // namespace

DateTimeValue PostingInputs::earliestEntryOf(int room) const {
    // 0.0 when none of the room's rows had a non-NULL ETime.
    return valueOr(earliestEntry, room, 0.0);
}

int PostingInputs::invoiceNumberOf(int room) const {
    return valueOr(invoiceNumbers, room, 0);
}

int PostingInputs::roomTypeOf(int room) const {
    const auto it = roomPrices.find(room);
    return it == roomPrices.end() ? 0 : it->second.type;
}

double PostingInputs::basePriceOf(int room, int persons) const {
    // A room's cash price takes the place of its per-person price, whatever the count.
    if (const auto cash = cashPriceOf(room)) return *cash;
    const auto it = roomPrices.find(room);
    if (it == roomPrices.end()) return 0.0;
    // The count is clamped into the six columns, so 0 persons reads Price and 9 reads Price6.
    return it->second.byPersons[std::clamp(persons, 1, 6) - 1];
}

std::optional<double> PostingInputs::cashPriceOf(int room) const {
    const auto it = cashPrices.find(room);
    if (it == cashPrices.end()) return std::nullopt;
    return it->second;
}

std::optional<double> PostingInputs::masterPriceOf(int masterAccount) const {
    const auto it = masterPrices.find(masterAccount);
    if (it == masterPrices.end()) return std::nullopt;
    return it->second;
}

std::optional<double> PostingInputs::agencyPriceOf(int agency, int roomType, int persons) const {
    // No agency, or an agency without any SpecialPrice row, means no agency price applies at all.
    if (agency == 0 || !agenciesWithPrices.count(agency)) return std::nullopt;
    const auto it = agencyPrices.find({agency, roomType});
    // An agency that has prices, but none for this room type, charges 0.0 rather than falling back
    // to the base price.
    if (it == agencyPrices.end()) return 0.0;
    return persons == 1 ? it->second.onePerson : it->second.morePersons;
}

bool PostingInputs::agencyHasPriceFor(int agency, int roomType) const {
    return agencyPrices.count({agency, roomType}) > 0;
}

std::size_t PostingInputs::approximateBytes() const {
    // Hash and tree nodes cost about their value and three pointers.
    constexpr std::size_t node = 3 * sizeof(void*);
    // An estimate, not a measure: each map or set entry counts its key and value plus three
    // pointers (24 bytes with 8-byte pointers).
    return residents.size() * (sizeof(ResidentRoom) + 16) +
           earliestEntry.size() * (sizeof(int) + sizeof(DateTimeValue) + node) +
           invoiceNumbers.size() * (2 * sizeof(int) + node) +
           guestInvoiceNumbers.size() * (sizeof(int) + sizeof(std::vector<int>) + node) +
           roomPrices.size() * (sizeof(int) + sizeof(RoomPriceRow) + node) +
           cashPrices.size() * (sizeof(int) + sizeof(double) + node) +
           masterPrices.size() * (sizeof(int) + sizeof(double) + node) +
           agenciesWithPrices.size() * (sizeof(int) + node) +
           agencyPrices.size() * (2 * sizeof(int) + sizeof(AgencyPrices) + node) +
           chargedBefore.size() * (2 * sizeof(int) + node) +
           (nullCashPrices.size() + nullMasterPrices.size() + disagreeingRoomPrices.size() +
            disagreeingCashPrices.size() + disagreeingMasterPrices.size()) *
               (sizeof(int) + node) +
           disagreeingAgencyPrices.size() * (2 * sizeof(int) + node) +
           residentsWithoutPriceRow.size() * (sizeof(ResidentRoom) + 16) + [this] {
               // The vectors' elements live outside their nodes, so they are added separately.
               std::size_t held = 0;
               for (const auto& entry : guestInvoiceNumbers) held += entry.second.size();
               return held * sizeof(int);
           }();
}

PostingInputsReader::PostingInputsReader(Statement& query) : tableQuery_(query) {}

std::vector<RoomRange> PostingInputsReader::slices(int roomsPerSlice) {
    Statement& q = tableQuery_;
    q.reset(u"counting the price rows", {u"SELECT COUNT(*) AS PriceRows FROM Price"});
    q.open();
    const int rows = q.field("PriceRows").asInteger();
    q.close();
    // At most one slice's worth of price rows, or a slice size below 1, reads everything as a
    // single default range.
    if (rows <= roomsPerSlice || roomsPerSlice < 1) return {RoomRange{}};

    // The row count can exceed the distinct rooms, so slicesOf checks the count again on the rooms
    // themselves.
    std::vector<int> rooms;
    q.reset(u"reading the priced rooms",
            {u"SELECT DISTINCT Room FROM Price WHERE Room IS NOT NULL ORDER BY Room"});
    for (q.open(); !q.atEnd(); q.next()) rooms.push_back(q.field("Room").asInteger());
    q.close();
    return slicesOf(rooms, roomsPerSlice);
}

std::vector<RoomRange> PostingInputsReader::slicesOf(const std::vector<int>& rooms,
                                                     int roomsPerSlice) {
    // Both checks return one default range; max keeps a size of 0 from being compared as a huge
    // unsigned number.
    if (rooms.size() <= static_cast<std::size_t>(std::max(roomsPerSlice, 1)) || roomsPerSlice < 1)
        return {RoomRange{}};
    // Each slice from a room of the list up to the room before the next slice's first; the
    // first and the last reach to the ends of the numbers, so that a room added meanwhile outside
    // the rooms read is not left out.
    std::vector<RoomRange> ranges;
    const std::size_t step = static_cast<std::size_t>(roomsPerSlice);
    for (std::size_t head = 0; head < rooms.size(); head += step) {
        const std::size_t next = head + step;
        // For rooms 101 to 105 and slices of 2, the ranges are [INT_MIN, 102], [103, 104] and
        // [105, INT_MAX]: adjacent and covering every room number.
        ranges.push_back(
            {head == 0 ? INT_MIN : rooms[head], next >= rooms.size() ? INT_MAX : rooms[next] - 1});
    }
    return ranges;
}

PostingInputs PostingInputsReader::read(DateTimeValue date, const RoomRange& rooms,
                                        bool residentsBefore) {
    PostingInputs in;
    in.date = date;
    in.rooms = rooms;
    // Room prices come first because readTenants tests each room against them.
    readRoomPrices(in);
    readTenants(in, residentsBefore);
    readCashPrices(in);
    readMasterPrices(in);
    readAgencyPrices(in);
    readChargedBefore(in);
    // Releases the shared statement so the next read can reset it.
    tableQuery_.close();
    return in;
}

PostingInputs PostingInputsReader::readResidents(const RoomRange& rooms, bool residentsBefore) {
    PostingInputs in;
    in.rooms = rooms;
    readRoomPrices(in);
    readTenants(in, residentsBefore);
    tableQuery_.close();
    return in;
}

void PostingInputsReader::readRoomPrices(PostingInputs& in) {
    Statement& q = tableQuery_;
    const RoomRange& rooms = in.rooms;
    q.reset(u"reading the room prices",
            {u"SELECT Room, RType, Price, Price2, Price3, price4, price5, price6 FROM Price",
             u"WHERE Room BETWEEN :X1 AND :X2"});
    bindRange(q, rooms);
    for (q.open(); !q.atEnd(); q.next()) {
        // Rows without a room number cannot be charged to any room and are passed over.
        if (q.field("Room").isNull()) continue;
        RoomPriceRow row;
        row.type = q.field("RType").asInteger();
        // basePriceColumn maps 1 to 6 persons onto the six price columns; a NULL is kept apart
        // from a zero price.
        for (int persons = 1; persons <= 6; ++persons) {
            const Field price = q.field(rules::basePriceColumn(persons));
            row.byPersons[persons - 1] = price.asFloat();
            row.nullByPersons[persons - 1] = price.isNull();
        }
        // A second Price row for a room with different values flags the room; the first row is the
        // one used.
        keepFirst(in.roomPrices, q.field("Room").asInteger(), row, in.disagreeingRoomPrices);
    }
}

void PostingInputsReader::readTenants(PostingInputs& in, bool residentsBefore) {
    Statement& q = tableQuery_;
    const RoomRange& rooms = in.rooms;
    // Every TenantD row of the rooms, in the table's own order: the earliest entry time and the
    // invoice number of the first row of each room, over all guest types; and the resident list,
    // the distinct resident rows (guest type 0) of the priced rooms, ascending by room, a room's
    // rows in the order of their first stored row.
    struct RoomRows {
        std::vector<ResidentRoom> distinct;
        std::set<std::vector<std::int64_t>> seen;
    };
    std::map<int, RoomRows> resident;
    std::map<int, ResidentRoom> withoutPriceRow;
    std::map<int, std::set<int>> guestInvoices;
    const auto key = [](const Field& f, std::int64_t value) {
        return f.isNull() ? std::vector<std::int64_t>{1, 0} : std::vector<std::int64_t>{0, value};
    };
    q.reset(u"reading the resident rooms",
            {u"SELECT RoomNo, GuestType, AgencyID, PF, Single, EnterD, accno, ETime, Invoce_No",
             u"FROM TenantD WHERE RoomNo BETWEEN :X1 AND :X2"});
    bindRange(q, rooms);
    for (q.open(); !q.atEnd(); q.next()) {
        const Field roomField = q.field("RoomNo");
        if (roomField.isNull()) continue;
        const int room = roomField.asInteger();
        const int invoice = q.field("Invoce_No").asInteger();
        // The invoice number of the room's first row, of any guest type and even when 0.
        in.invoiceNumbers.try_emplace(room, invoice);
        // A set, so each room's non-zero numbers come out ascending and without repeats.
        if (invoice != 0) guestInvoices[room].insert(invoice);
        if (const Field entry = q.field("ETime"); !entry.isNull()) {
            // Keeps the smallest entry time seen over all of the room's rows.
            const auto [it, added] = in.earliestEntry.try_emplace(room, entry.asDateTime());
            if (!added) it->second = std::min(it->second, entry.asDateTime());
        }

        const Field guestType = q.field("GuestType");
        // Only guest type 0 is a resident; a NULL guest type is not.
        if (guestType.isNull() || guestType.asInteger() != 0) continue;
        const bool priced = in.roomPrices.count(room) > 0;
        // An unpriced room 0 is neither a resident nor listed as lacking a price row.
        if (!priced && room == 0) continue;
        const ResidentRoom r{room,
                             QString::number(room),
                             rules::chargedPersons(q.field("Single").asInteger()),
                             q.field("PF").asInteger(),
                             q.field("AgencyID").asInteger(),
                             q.field("accno").asInteger(),
                             q.field("EnterD").asDateTime()};
        if (!priced) {
            // Only the room's first resident row is kept for the list of rooms without a price
            // row.
            withoutPriceRow.try_emplace(room, r);
            continue;
        }
        // A row is distinct by the values as stored, NULL apart from 0.
        std::vector<std::int64_t> values;
        for (const char* column : {"AgencyID", "PF", "Single", "accno"}) {
            const Field f = q.field(column);
            const auto part = key(f, f.asInteger());
            values.insert(values.end(), part.begin(), part.end());
        }
        const Field enterD = q.field("EnterD");
        // EnterD is compared in whole milliseconds, so two entry times that round to the same
        // millisecond count as one row.
        const auto part = key(enterD, std::llround(enterD.asDateTime() * 86400000.0));
        values.insert(values.end(), part.begin(), part.end());
        RoomRows& rows = resident[room];
        // A repeat of an earlier row's values is dropped; a new combination is kept in the order
        // it was read.
        if (rows.seen.insert(std::move(values)).second) rows.distinct.push_back(r);
    }
    // The rows of room 0 at the head of the whole list (no resident room before it, in this
    // range or an earlier one) are passed over, as a room number that equals none before it.
    for (const auto& [room, rows] : resident) {
        // Every distinct row is counted, including those of a room left out of the list just
        // below.
        in.residentRows += static_cast<int>(rows.distinct.size());
        // residentsBefore carries over from earlier slices, so room 0 is skipped only when nothing
        // precedes it anywhere in the run.
        if (room == 0 && !residentsBefore && in.residents.empty()) continue;
        in.residents.push_back(rows.distinct.front());
    }
    for (const auto& [room, r] : withoutPriceRow) in.residentsWithoutPriceRow.push_back(r);
    for (const auto& [room, invoices] : guestInvoices)
        in.guestInvoiceNumbers.emplace(room, std::vector<int>(invoices.begin(), invoices.end()));
}

void PostingInputsReader::readCashPrices(PostingInputs& in) {
    Statement& q = tableQuery_;
    const RoomRange& rooms = in.rooms;
    q.reset(u"reading the cash prices",
            {u"SELECT roomno, price FROM cashsp WHERE roomno BETWEEN :X1 AND :X2"});
    bindRange(q, rooms);
    for (q.open(); !q.atEnd(); q.next()) {
        const int room = q.field("roomno").asInteger();
        const Field price = q.field("price");
        // A NULL is recorded only when it is the room's first cash row, which is the one keepFirst
        // keeps.
        if (in.cashPrices.count(room) == 0 && price.isNull()) in.nullCashPrices.insert(room);
        keepFirst(in.cashPrices, room, price.asFloat(), in.disagreeingCashPrices);
    }
}

void PostingInputsReader::readMasterPrices(PostingInputs& in) {
    Statement& q = tableQuery_;
    // Not limited to the room range: every slice reads all master account prices.
    q.reset(u"reading the master account prices", {u"SELECT accno, Price FROM mastersp"});
    for (q.open(); !q.atEnd(); q.next()) {
        const int account = q.field("accno").asInteger();
        const Field price = q.field("Price");
        if (in.masterPrices.count(account) == 0 && price.isNull())
            in.nullMasterPrices.insert(account);
        keepFirst(in.masterPrices, account, price.asFloat(), in.disagreeingMasterPrices);
    }
}

void PostingInputsReader::readAgencyPrices(PostingInputs& in) {
    Statement& q = tableQuery_;
    q.reset(u"reading the agency prices",
            {u"SELECT Comp_ID, RoomType, Price1, Price2 FROM SpecialPrice"});
    for (q.open(); !q.atEnd(); q.next()) {
        const int agency = q.field("Comp_ID").asInteger();
        // Recorded before any price is checked, so an agency with only NULL prices still counts as
        // having prices.
        in.agenciesWithPrices.insert(agency);
        const Field one = q.field("Price1");
        const Field more = q.field("Price2");
        keepFirst(in.agencyPrices, std::pair{agency, q.field("RoomType").asInteger()},
                  AgencyPrices{one.asFloat(), more.asFloat(), one.isNull(), more.isNull()},
                  in.disagreeingAgencyPrices);
    }
}

void PostingInputsReader::readChargedBefore(PostingInputs& in) {
    Statement& q = tableQuery_;
    q.reset(u"reading the rooms charged on the date",
            {u"SELECT Room, PF FROM NewDaily WHERE Xdate = :X3 AND ServCode = :X4",
             u"AND Room BETWEEN :X1 AND :X2"});
    bindRange(q, in.rooms);
    q.param("X3").setDate(in.date);
    q.param("X4").setInteger(hotel_tables::kRoomRentServiceCode);
    // Each room and PF pair already charged room rent on the posting date within the range.
    for (q.open(); !q.atEnd(); q.next())
        in.chargedBefore.emplace(q.field("Room").asInteger(), q.field("PF").asInteger());
}

}  // namespace wadrin
