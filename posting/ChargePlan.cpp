/*
 * Builds a ChargePlan from a posting's inputs without touching the database. Rooms are taken in
 * the order of the resident list. For each one it decides whether rent is due and, for a late
 * entry, whether the room and PF are already charged; otherwise it gathers the prices and fills
 * one PlannedCharge. The charged set starts from the previous slice's plan, takes in the inputs'
 * chargedBefore pairs, and grows with each charge made here.
 */
#include "posting/ChargePlan.h"

#include "posting/PostingInputs.h"

namespace wadrin {

// Counts the rooms of the plan that carry a charge, which are the rooms due and not already
// charged.
int ChargePlan::chargeCount() const {
    int count = 0;
    for (const PlannedRoom& room : rooms)
        if (room.charge) ++count;
    return count;
}

ChargePlan planCharges(const PostingInputs& inputs, const PlanMoment& moment,
                       const ChargePlan* before) {
    ChargePlan plan;
    plan.residentRows = inputs.residentRows;
    plan.postingDateText = moment.postingDateText;
    // A null before, as for the first slice, starts the set empty.
    plan.charged = before ? before->charged : std::set<std::pair<int, int>>{};
    plan.charged.insert(inputs.chargedBefore.begin(), inputs.chargedBefore.end());
    plan.rooms.reserve(inputs.residents.size());

    // The late-entry choice is made once from the moment, so every room of the plan takes the same
    // branch.
    const bool lateEntry = rules::isLateEntry(moment.timeOfDay);
    for (const ResidentRoom& r : inputs.residents) {
        PlannedRoom p;
        p.resident = r;
        p.earliestEntry = inputs.earliestEntryOf(r.room);
        p.due = rules::isRentDue(r.entryDate, inputs.date, p.earliestEntry);
        if (p.due) {
            p.roomType = inputs.roomTypeOf(r.room);
            p.basePrice = inputs.basePriceOf(r.room, r.occupancy);
            p.lateEntry = lateEntry;
            // A late entry may follow a charge already made for the same night; the normal
            // posting is guarded by the day's marker instead.
            p.alreadyCharged = lateEntry && plan.charged.count({r.room, r.pf}) > 0;
            if (!p.alreadyCharged) {
                p.prices.base = p.basePrice;
                p.prices.agency = inputs.agencyPriceOf(r.agencyId, p.roomType, r.occupancy);
                p.prices.cash = inputs.cashPriceOf(r.room);
                p.prices.masterAccount = inputs.masterPriceOf(r.masterAccount);

                PlannedCharge c;
                c.room = r.room;
                c.pf = r.pf;
                c.persons = r.occupancy;
                c.invoiceNo = inputs.invoiceNumberOf(r.room);
                c.agencyId = r.agencyId;
                c.charge = rules::chargeFor(p.prices);
                c.ledgerDebit = rules::ledgerDebit(c.charge.amount);
                c.description = rules::chargeDescription(lateEntry, r.room, moment.postingDateText);
                p.charge = std::move(c);
                // Recorded at once, so a later room of this plan or a later slice sees this pair
                // as charged.
                plan.charged.emplace(r.room, r.pf);
            }
        }
        plan.rooms.push_back(std::move(p));
    }
    return plan;
}

}  // namespace wadrin
