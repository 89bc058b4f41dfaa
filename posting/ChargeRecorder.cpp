#include "ChargeRecorder.h"

#include "RoomRates.h"
#include "base/Clock.h"
#include "base/Regional.h"
#include "db/Session.h"
#include "posting/NightRules.h"

namespace wadrin {

namespace {

constexpr int kRoomRentServiceCode = 1;

const QString kRoomRentCategory = QStringLiteral("ايجار غرفة");

}  // namespace

ChargeRecorder::ChargeRecorder(Session& session, const Clock& clock, RoomRates& rates)
    : session_(session), clock_(clock), rates_(rates) {}

void ChargeRecorder::Register_Room_Rate(int AgencyID, int RoomNo, int PF, int Persons,
                                        int masteraccno, double RoomPrice, DateTimeValue RateDate) {
    const int invoiceNo = Get_Invoice_No_Of_Residence_Room(RoomNo);
    const int roomKind = rates_.Get_Room_Kind(RoomNo);

    const bool lateEntry = rules::isLateEntry(clock_.time());
    const QString description =
        rules::chargeDescription(lateEntry, RoomNo, RegionalSettings::system().shortDate(RateDate));

    // A late entry may follow a charge already made for the same night; the normal posting is
    // guarded by the day's DailyRate marker instead.
    if (lateEntry && Is_Room_Rate_Registered_For_This_Date(RoomNo, PF, RateDate)) return;

    const ChargeAmount charge =
        rates_.Apply_Special_Prices(AgencyID, RoomNo, Persons, masteraccno, roomKind, RoomPrice);

    Statement& q = session_.MyQuery7;
    q.reset(
        {u"insert into InvDetails "
         u"(DocNo,ROOM,Catagory,SERVICE,Qty,Price,Total,XDate,XTime,ShiftNo,PF,Invoce_No,"
         u"Servcode)",
         u" Values (:X1,:X2,:X3,:X4,:X5,:X6,:X7,:X8,:X9,:X10, :x11, :X12, :x13)"});
    q.param("X1").setInteger(charge.specialPriceFlag);
    q.param("X2").setInteger(RoomNo);
    q.param("X3").setString(kRoomRentCategory);
    q.param("X4").setString(description);
    q.param("X5").setInteger(Persons);
    q.param("X6").setFloat(charge.amount);
    q.param("X7").setFloat(charge.amount);
    q.param("X8").setDate(RateDate);
    q.param("X9").setTime(datetime::wholeSeconds(clock_.time()));
    q.param("X10").setInteger(0);
    q.param("X11").setInteger(PF);
    q.param("X12").setInteger(invoiceNo);
    q.param("X13").setInteger(kRoomRentServiceCode);
    q.ExecSQL();

    Insert_into_NewDailyCode(kRoomRentServiceCode, RoomNo, PF, charge.specialPriceFlag, invoiceNo,
                             charge.amount, RateDate, QString::number(AgencyID));
    ++tally_.roomsCharged;
    tally_.invoiceTotal += charge.amount;
    tally_.ledgerTotal += rules::ledgerDebit(charge.amount);
}

int ChargeRecorder::Get_Invoice_No_Of_Residence_Room(int RoomNo) {
    Statement& q = session_.MyQuery66;
    q.reset({u"SELECT Invoce_No as InvNo", u"FROM TenantD", u"Where RoomNo= :X1"});
    q.param("X1").setInteger(RoomNo);
    return q.firstField("InvNo").asInteger();
}

bool ChargeRecorder::Is_Room_Rate_Registered_For_This_Date(int RoomNo, int PF,
                                                           DateTimeValue RateDate) {
    Statement& q = session_.MyQuery3;
    q.reset(
        {u"Select Room From NewDaily Where Room= :X1 and Xdate= :X2 and PF= :X4 and "
         u"ServCode= :X3"});
    q.param("X1").setInteger(RoomNo);
    q.param("X2").setDate(RateDate);
    q.param("X3").setInteger(kRoomRentServiceCode);
    q.param("X4").setInteger(PF);
    return q.anyRow();
}

void ChargeRecorder::Insert_into_NewDailyCode(int ServCode, int RoomNo, int PF, int DocNo,
                                              int Invoce_No, double Amount, DateTimeValue XDate,
                                              const QString& AgencyID) {
    // The ledger has no debit line for other service codes; the only caller passes room rent, so
    // anything else is left unwritten rather than guessed at.
    if (!rules::takesLedgerLine(ServCode)) return;

    Statement& q = session_.MyQuery16;
    q.reset(
        {u"Insert Into NewDaily ( PF, Invoce_No, Room, ServCode, XDate, Xtime, DocNo, "
         u"CheckedOut, OpID, DEBIT, AgencyID) Values(:X1, :X2,:X3, :X4, :X6,:X7, :X8, :X9, "
         u":X10, :X12, :x13)"});
    q.param("X1").setInteger(PF);
    q.param("X2").setInteger(Invoce_No);
    q.param("X3").setInteger(RoomNo);
    q.param("X4").setInteger(ServCode);
    // The posting date itself, not a day-first text round trip that other regional settings
    // would misread.
    q.param("X6").setDate(datetime::datePart(XDate));
    q.param("X7").setTime(datetime::wholeSeconds(clock_.time()));
    q.param("X8").setInteger(DocNo);
    q.param("X9").setInteger(0);
    q.param("X10").setInteger(0);
    q.param("X12").setFloat(rules::ledgerDebit(Amount));
    q.param("X13").setString(AgencyID);
    q.ExecSQL();
    q.Close();
}

}  // namespace wadrin
