#pragma once

#include <QString>

#include "base/DateTime.h"

namespace wadrin {

class Clock;
class RoomRates;
class Session;

// What charges were written: one invoice line and one ledger line per room charged.
struct ChargeTally {
    int roomsCharged = 0;
    double invoiceTotal = 0.0;
    double ledgerTotal = 0.0;
};

// Writes one night's rent of one room: an invoice detail line and a ledger debit line.
class ChargeRecorder {
  public:
    ChargeRecorder(Session& session, const Clock& clock, RoomRates& rates);

    void Register_Room_Rate(int AgencyID, int RoomNo, int PF, int Persons, int masteraccno,
                            double RoomPrice, DateTimeValue RateDate);
    int Get_Invoice_No_Of_Residence_Room(int RoomNo);
    bool Is_Room_Rate_Registered_For_This_Date(int RoomNo, int PF, DateTimeValue RateDate);
    void Insert_into_NewDailyCode(int ServCode, int RoomNo, int PF, int DocNo, int Invoce_No,
                                  double Amount, DateTimeValue XDate, const QString& AgencyID);

    // What Register_Room_Rate wrote since the tally was last reset, for the record of a posting.
    const ChargeTally& tally() const { return tally_; }
    void resetTally() { tally_ = ChargeTally(); }

  private:
    Session& session_;
    const Clock& clock_;
    RoomRates& rates_;
    ChargeTally tally_;
};

}  // namespace wadrin
