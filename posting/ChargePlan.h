#pragma once

#include <QString>
#include <optional>
#include <set>
#include <utility>
#include <vector>

#include "base/DateTime.h"
#include "posting/NightRules.h"
#include "posting/ResidentRoom.h"

namespace wadrin {

struct PostingInputs;

// One night's rent of one room as it is written: an invoice line (InvDetails) and its ledger line
// (NewDaily).
struct PlannedCharge {
    int room = 0;
    int pf = 0;
    int persons = 0;             // Qty
    int invoiceNo = 0;           // Invoce_No of the room's first TenantD row
    int agencyId = 0;            // written as the ledger's AgencyID text
    rules::ChargeAmount charge;  // Price and Total, DocNo
    double ledgerDebit = 0.0;    // DEBIT: the amount rounded as the ledger keeps it
    QString description;         // SERVICE
};

// What the posting does with one room of the resident list, and why.
struct PlannedRoom {
    ResidentRoom resident;            // the values of the room's first resident row
    DateTimeValue earliestEntry = 0;  // over all of the room's TenantD rows
    bool due = false;                 // the date's rent is owed (rules::isRentDue)
    int roomType = 0;                 // RType, 0 without a Price row
    double basePrice = 0.0;           // cash price or the Price column for the persons
    rules::FoundPrices prices;        // the prices found for the room's night
    bool lateEntry = false;           // the charge is written as a late entry
    // A late entry whose room and PF already have the date's room-rent ledger line, written
    // before the posting or earlier in it: nothing is written.
    bool alreadyCharged = false;
    std::optional<PlannedCharge> charge;  // the lines written, when due and not already charged
};

// The posting of a date's rooms, in the order of the resident list: every processed room, each
// with its per-room trace row, and the lines of those charged.
struct ChargePlan {
    std::vector<PlannedRoom> rooms;  // ascending by room
    int residentRows = 0;            // every row of the resident list, for the summary trace row
    QString postingDateText;         // the posting date as the rows write it
    // (room, PF) of the room-rent ledger lines of the date so far: those before the posting and
    // those this plan writes. A later slice of the same posting starts from it.
    std::set<std::pair<int, int>> charged;

    int chargeCount() const;
};

// The moment a posting is planned at: its charges are written as at that time of day.
struct PlanMoment {
    DateTimeValue timeOfDay = 0;  // decides the late-entry branch
    QString postingDateText;      // the posting date as the workstation writes a short date
};

// Turns a posting's inputs into its rows: which rooms are due, their price, special prices, flag,
// description and ledger amount, exactly as the rules say, without reading or writing anything.
// A slice after the first passes the plan of the slice before, so that a late entry sees what
// the posting has already charged.
ChargePlan planCharges(const PostingInputs& inputs, const PlanMoment& moment,
                       const ChargePlan* before = nullptr);

}  // namespace wadrin
