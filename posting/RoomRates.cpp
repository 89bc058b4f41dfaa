#include "RoomRates.h"

#include "db/Errors.h"
#include "db/Session.h"

namespace wadrin {

namespace {

// The Price column that holds the price for the given number of persons. Six or more persons
// share price6. A count below 1 cannot come from the posting run (it raises the occupancy to at
// least 1); should one arrive anyway, it is charged as one person, the room's smallest price
// column, rather than failing the whole run.
QString priceColumnFor(int persons) {
    switch (persons) {
        case 2:
            return QStringLiteral("Price2");
        case 3:
            return QStringLiteral("Price3");
        case 4:
            return QStringLiteral("Price4");
        case 5:
            return QStringLiteral("Price5");
        default:
            return persons >= 6 ? QStringLiteral("Price6") : QStringLiteral("Price");
    }
}

}  // namespace

RoomRates::RoomRates(Session& session) : session_(session) {}

double RoomRates::Get_Room_Price(const QString& RoomNo, int RoomType) {
    const int room = toInt32(RoomNo);
    Statement& q = session_.MyQuery3;

    q.reset({u"SELECT price From cashsp", u"Where roomno= :X1"});
    q.param("X1").setInteger(room);
    q.Open();
    if (!q.IsEmpty()) return q.field("Price").asFloat();

    q.reset({u"SELECT Price, Price2, Price3, price4, price5, price6", u"FROM Price",
             u"Where Room= :X1"});
    q.param("X1").setInteger(room);
    q.Open();
    return q.FieldByName(priceColumnFor(RoomType)).asFloat();
}

int RoomRates::Get_Room_Kind(int RoomNo) {
    Statement& q = session_.MyBABQ1;
    q.reset({u"Select RType", u"From Price", u"Where Room= :X1"});
    q.param("X1").setInteger(RoomNo);
    q.Open();
    return q.field("RType").asInteger();
}

bool RoomRates::Is_Exist_In_Special_Price(int CompID) {
    Statement& q = session_.MyQuery3;
    q.reset({u"Select Comp_Name From SpecialPrice Where Comp_ID= :X1"});
    q.param("X1").setInteger(CompID);
    return q.anyRow();
}

double RoomRates::Get_Special_Price(int CompID, int RoomType, int PersonCount) {
    Statement& q = session_.MyBABQ1;
    q.reset({u"Select Price1, Price2 From SpecialPrice Where Comp_ID= :X1 AND RoomType =:X2"});
    q.param("X1").setInteger(CompID);
    q.param("X2").setInteger(RoomType);
    return q.firstField(PersonCount == 1 ? "Price1" : "Price2").asFloat();
}

bool RoomRates::Is_Exist_In_CashSpecial_Price(int RoomID) {
    Statement& q = session_.MyQuery3;
    q.reset({u"Select roomno From cashsp Where roomno= :X1"});
    q.param("X1").setInteger(RoomID);
    return q.anyRow();
}

double RoomRates::Get_CashSpecial_Price(int Roomno) {
    Statement& q = session_.MyBABQ1;
    q.reset({u"Select Price From Cashsp Where roomno= :X1"});
    q.param("X1").setInteger(Roomno);
    return q.firstField("Price").asFloat();
}

bool RoomRates::Is_Exist_In_MasterSpecial_Price(int RoomID) {
    Statement& q = session_.MyQuery3;
    q.reset({u"Select accno From mastersp Where accno= :X1"});
    q.param("X1").setInteger(RoomID);
    return q.anyRow();
}

double RoomRates::Get_MasterSpecial_Price(int Roomno) {
    Statement& q = session_.MyBABQ1;
    q.reset({u"Select Price From mastersp Where accno= :X1"});
    q.param("X1").setInteger(Roomno);
    return q.firstField("Price").asFloat();
}

ChargeAmount RoomRates::Apply_Special_Prices(int AgencyID, int RoomNo, int Persons, int masteraccno,
                                             int RoomKind, double RoomPrice) {
    // Each price that applies replaces the amount outright, so the last one wins: master account
    // over the room's cash price over the agency price over the base price.
    ChargeAmount charge{RoomPrice, 0};
    if (AgencyID != 0 && Is_Exist_In_Special_Price(AgencyID))
        charge.amount = Get_Special_Price(AgencyID, RoomKind, Persons);
    if (Is_Exist_In_CashSpecial_Price(RoomNo)) {
        charge.amount = Get_CashSpecial_Price(RoomNo);
        charge.specialPriceFlag = 1;
    }
    if (Is_Exist_In_MasterSpecial_Price(masteraccno)) {
        charge.amount = Get_MasterSpecial_Price(masteraccno);
        charge.specialPriceFlag = 1;
    }
    return charge;
}

}  // namespace wadrin
