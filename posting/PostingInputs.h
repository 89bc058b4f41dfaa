#pragma once

#include <QString>
#include <climits>
#include <cstddef>
#include <map>
#include <optional>
#include <set>
#include <unordered_map>
#include <unordered_set>
#include <utility>
#include <vector>

#include "base/DateTime.h"
#include "posting/ResidentRoom.h"

namespace wadrin {

class Statement;

// A span of room numbers, both ends included. The whole range stands for every room.
struct RoomRange {
    int first = INT_MIN;
    int last = INT_MAX;

    bool whole() const { return first == INT_MIN && last == INT_MAX; }
    bool contains(int room) const { return room >= first && room <= last; }
};

// A room's row of the price table: its type and its prices for one to six or more persons.
struct RoomPriceRow {
    int type = 0;                // RType
    double byPersons[6] = {};    // Price, Price2, Price3, price4, price5, price6
    bool nullByPersons[6] = {};  // which of them were NULL (read as 0)

    bool operator==(const RoomPriceRow&) const = default;
};

// An agency's prices for one room type.
struct AgencyPrices {
    double onePerson = 0.0;    // Price1
    double morePersons = 0.0;  // Price2
    bool onePersonNull = false;
    bool morePersonsNull = false;

    bool operator==(const AgencyPrices&) const = default;
};

// How many rooms a posting reads at once: a larger hotel is read and charged in slices of about
// this many rooms, which bounds its memory.
inline constexpr int kRoomsPerSlice = 20000;

// Everything the rules of one date's posting read from the hotel's tables for the rooms of a
// range, read with one statement a table however many rooms; the rules then run in memory
// (ChargePlan).
//
// Where several rows of a table match one key, the first row the server returns for a plain read
// counts, as for a lookup of that key alone (InnoDB: primary-key order; MyISAM: stored order); a
// shared room's resident rows are ordered by the same rule. NULL columns read as 0; where a rule
// reads one price, whether it was NULL is kept beside it, and keys whose rows disagree are
// recorded for the preview.
struct PostingInputs {
    DateTimeValue date = 0;  // the posting date
    RoomRange rooms;         // the rooms read

    // The first row of each room of the resident list, ascending by room, as the posting charges
    // them (rows of room 0 at the head of the list are left out).
    std::vector<ResidentRoom> residents;
    // Every row of the resident list in the range, first rows or not.
    int residentRows = 0;

    // Over all of a room's TenantD rows, of every guest type: the earliest ETime, and the
    // Invoce_No of the first row. Rooms without a row are absent.
    std::unordered_map<int, DateTimeValue> earliestEntry;
    std::unordered_map<int, int> invoiceNumbers;
    // Every distinct non-zero Invoce_No of a room's TenantD rows, ascending: the invoices its
    // guests hold now, whatever their type.
    std::unordered_map<int, std::vector<int>> guestInvoiceNumbers;
    // The first Price row of each room.
    std::unordered_map<int, RoomPriceRow> roomPrices;
    // The first cashsp price of each room that has a row.
    std::unordered_map<int, double> cashPrices;
    // The first mastersp price of each master account that has a row (account 0 included).
    std::unordered_map<int, double> masterPrices;
    // The agencies (Comp_ID) with at least one SpecialPrice row, and the first row of each
    // agency and room type.
    std::set<int> agenciesWithPrices;
    std::map<std::pair<int, int>, AgencyPrices> agencyPrices;
    // (room, PF) of each room-rent ledger line (NewDaily, service code 1) of the date that was
    // there before the posting.
    std::set<std::pair<int, int>> chargedBefore;

    // Rooms whose first cashsp price, and master accounts whose first mastersp price, is NULL.
    std::unordered_set<int> nullCashPrices;
    std::unordered_set<int> nullMasterPrices;
    // Keys of the price tables with several rows that do not agree: rooms of Price and of cashsp,
    // master accounts of mastersp, (agency, room type) of SpecialPrice.
    std::set<int> disagreeingRoomPrices;
    std::set<int> disagreeingCashPrices;
    std::set<int> disagreeingMasterPrices;
    std::set<std::pair<int, int>> disagreeingAgencyPrices;
    // The first resident row of each room of the range that has resident rows but no Price row:
    // the resident list leaves such a room out, so the posting never charges it.
    std::vector<ResidentRoom> residentsWithoutPriceRow;

    // What the lookups of the rules give, 0 for what has no row.
    DateTimeValue earliestEntryOf(int room) const;
    int invoiceNumberOf(int room) const;
    int roomTypeOf(int room) const;
    // The base price: the room's cash price when it has one, whatever the persons; otherwise its
    // Price column for that many persons (1 to 5, 6 or more); 0 without a row.
    double basePriceOf(int room, int persons) const;
    std::optional<double> cashPriceOf(int room) const;
    std::optional<double> masterPriceOf(int masterAccount) const;
    // The agency's price for the room type and persons, when the agency has any special price
    // at all (0 where it has none for that type); none for agency 0 or an agency without rows.
    std::optional<double> agencyPriceOf(int agency, int roomType, int persons) const;
    // Whether the agency has a SpecialPrice row for the room type.
    bool agencyHasPriceFor(int agency, int roomType) const;

    // Rough bytes held, for keeping a posting's memory in bounds.
    std::size_t approximateBytes() const;
};

// Reads the inputs of a posting of the date. Runs inside the posting's transaction (after its
// marker), with plain consistent reads that never lock a front desk out; the same reads serve
// the preview and the check, without a transaction.
class PostingInputsReader {
  public:
    // The statement object that reads the tables (the posting's inputReader).
    explicit PostingInputsReader(Statement& query);

    // Room ranges that split the rooms of the price table into slices of roomsPerSlice rooms
    // each: a single whole range when the table has no more rows than that (one statement);
    // otherwise cut at the room numbers that the table holds (one more).
    std::vector<RoomRange> slices(int roomsPerSlice);
    // The ranges of slices of roomsPerSlice of the given room numbers (ascending, distinct), each
    // beginning at a room of the list, whatever gaps the numbers have; the first reaches down to
    // the lowest number and the last up to the highest, so that no room is left out.
    static std::vector<RoomRange> slicesOf(const std::vector<int>& rooms, int roomsPerSlice);

    // One statement a table: Price, TenantD (the resident list is made from its rows), cashsp,
    // mastersp, SpecialPrice, NewDaily of the date.
    // residentsBefore: whether rooms of the resident list come before the range (in earlier
    // slices of the same posting); rows of room 0 at the head of the whole list are passed over.
    PostingInputs read(DateTimeValue date, const RoomRange& rooms = {},
                       bool residentsBefore = false);
    // Only the resident list of the range with its rooms' entry times, invoice numbers and Price
    // rows, read by the same statements (Price and TenantD alone): what the check compares the
    // posted lines with, on an account that may read no other price table.
    PostingInputs readResidents(const RoomRange& rooms = {}, bool residentsBefore = false);

  private:
    void readRoomPrices(PostingInputs& in);
    void readTenants(PostingInputs& in, bool residentsBefore);
    void readCashPrices(PostingInputs& in);
    void readMasterPrices(PostingInputs& in);
    void readAgencyPrices(PostingInputs& in);
    void readChargedBefore(PostingInputs& in);

    Statement& tableQuery_;
};

}  // namespace wadrin
