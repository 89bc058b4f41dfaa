#pragma once

#include <QString>

#include "db/DateTime.h"

namespace wadrin {

class Clock;
class RoomRates;
class Session;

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

  private:
    Session& session_;
    const Clock& clock_;
    RoomRates& rates_;
};

}  // namespace wadrin
