/*
 * Prices one night of a room from the hotel's price tables, through two statements of the shared
 * Session that each method resets before use. Get_Room_Price gives the base price: a cashsp row
 * wins, otherwise the Price row's column for the occupancy. Apply_Special_Prices then checks for
 * an agency, a cash and a master-account price, reads each one only when its check finds a row,
 * and passes what it found to rules::chargeFor.
 */
#include "RoomRates.h"

#include "db/Errors.h"
#include "db/Session.h"

namespace wadrin {

RoomRates::RoomRates(Session& session) : session_(session) {}

// A cash row ends the lookup here, so the occupancy does not change the base price of such a room.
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
    // The occupancy picks the column: 1 or less reads Price, 2 to 5 read Price2 to Price5, and 6
    // or more read Price6.
    return q.field(rules::basePriceColumn(RoomType)).asFloat();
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
    // Price1 serves one person and Price2 every count from two up, so three persons read the same
    // column as two.
    return q.firstField(rules::agencyPriceColumn(PersonCount)).asFloat();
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

bool RoomRates::Is_Exist_In_MasterSpecial_Price(int masteraccno) {
    Statement& q = session_.MyQuery3;
    q.reset({u"Select accno From mastersp Where accno= :X1"});
    q.param("X1").setInteger(masteraccno);
    return q.anyRow();
}

double RoomRates::Get_MasterSpecial_Price(int masteraccno) {
    Statement& q = session_.MyBABQ1;
    q.reset({u"Select Price From mastersp Where accno= :X1"});
    q.param("X1").setInteger(masteraccno);
    return q.firstField("Price").asFloat();
}

ChargeAmount RoomRates::Apply_Special_Prices(int AgencyID, int RoomNo, int Persons, int masteraccno,
                                             int RoomKind, double RoomPrice) {
    rules::FoundPrices found;
    found.base = RoomPrice;
    // Agency 0 stands for no agency and is skipped, while the master account below is looked up
    // even when it is 0.
    if (AgencyID != 0 && Is_Exist_In_Special_Price(AgencyID))
        found.agency = Get_Special_Price(AgencyID, RoomKind, Persons);
    if (Is_Exist_In_CashSpecial_Price(RoomNo)) found.cash = Get_CashSpecial_Price(RoomNo);
    if (Is_Exist_In_MasterSpecial_Price(masteraccno))
        found.masterAccount = Get_MasterSpecial_Price(masteraccno);
    // chargeFor lets a master-account price beat a cash price and a cash price beat an agency
    // price; only the first two set the special-price flag.
    return rules::chargeFor(found);
}

}  // namespace wadrin
