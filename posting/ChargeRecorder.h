#pragma once

#include "base/DateTime.h"

namespace wadrin {

struct ChargePlan;
class Clock;
class OperationTrace;
class Session;

// What charges were written: one invoice line and one ledger line per room charged.
struct ChargeTally {
    int roomsCharged = 0;
    double invoiceTotal = 0.0;
    double ledgerTotal = 0.0;
};

// Writes a planned posting: its invoice lines (InvDetails), then its ledger lines (NewDaily),
// then a per-room trace row for every processed room, in room order, each table's rows with one
// statement for all of them, so rows and IDs come out in the order the rooms are posted.
class ChargeRecorder {
  public:
    ChargeRecorder(Session& session, const Clock& clock, OperationTrace& trace);

    // Writes the plan's rows for the posting date. Invoice and ledger lines carry the time of
    // writing in whole seconds; the trace rows are stamped as OperationTrace stamps them.
    void write(const ChargePlan& plan, DateTimeValue postingDate);

    // What write wrote since the tally was last reset, for the record of a posting.
    const ChargeTally& tally() const { return tally_; }
    void resetTally() { tally_ = ChargeTally(); }

  private:
    void writeInvoiceLines(const ChargePlan& plan, DateTimeValue postingDate);
    void writeLedgerLines(const ChargePlan& plan, DateTimeValue postingDate);

    Session& session_;
    const Clock& clock_;
    OperationTrace& trace_;
    ChargeTally tally_;
};

}  // namespace wadrin
