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

// Runs an existence test on the statement object and closes it again.
bool rowExists(Statement& query) {
    query.Open();
    const bool found = !query.IsEmpty();
    query.Close();
    return found;
}

}  // namespace

RoomRates::RoomRates(Session& session) : session_(session) {}

double RoomRates::Get_Room_Price(const QString& RoomNo, int RoomType) {
    const int room = toInt32(RoomNo);
    Statement& q = session_.MyQuery3;

    q.Close();
    q.ClearSQL();
    q.AddSQL(QStringLiteral("SELECT price From cashsp"));
    q.AddSQL(QStringLiteral("Where roomno= :X1"));
    q.ParamByName(QStringLiteral("X1")).setInteger(room);
    q.Open();
    if (!q.IsEmpty()) return q.FieldByName(QStringLiteral("Price")).asFloat();

    q.Close();
    q.ClearSQL();
    q.AddSQL(QStringLiteral("SELECT Price, Price2, Price3, price4, price5, price6"));
    q.AddSQL(QStringLiteral("FROM Price"));
    q.AddSQL(QStringLiteral("Where Room= :X1"));
    q.ParamByName(QStringLiteral("X1")).setInteger(room);
    q.Open();
    return q.FieldByName(priceColumnFor(RoomType)).asFloat();
}

int RoomRates::Get_Room_Kind(int RoomNo) {
    Statement& q = session_.MyBABQ1;
    q.Close();
    q.ClearSQL();
    q.AddSQL(QStringLiteral("Select RType"));
    q.AddSQL(QStringLiteral("From Price"));
    q.AddSQL(QStringLiteral("Where Room= :X1"));
    q.ParamByName(QStringLiteral("X1")).setInteger(RoomNo);
    q.Open();
    return q.FieldByName(QStringLiteral("RType")).asInteger();
}

bool RoomRates::Is_Exist_In_Special_Price(int CompID) {
    Statement& q = session_.MyQuery3;
    q.Close();
    q.ClearSQL();
    q.AddSQL(QStringLiteral("Select Comp_Name From SpecialPrice Where Comp_ID= :X1"));
    q.ParamByName(QStringLiteral("X1")).setInteger(CompID);
    return rowExists(q);
}

double RoomRates::Get_Special_Price(int CompID, int RoomType, int PersonCount) {
    Statement& q = session_.MyBABQ1;
    q.Close();
    q.ClearSQL();
    q.AddSQL(QStringLiteral(
        "Select Price1, Price2 From SpecialPrice Where Comp_ID= :X1 AND RoomType =:X2"));
    q.ParamByName(QStringLiteral("X1")).setInteger(CompID);
    q.ParamByName(QStringLiteral("X2")).setInteger(RoomType);
    q.Open();
    const double price =
        q.FieldByName(PersonCount == 1 ? QStringLiteral("Price1") : QStringLiteral("Price2"))
            .asFloat();
    q.Close();
    return price;
}

bool RoomRates::Is_Exist_In_CashSpecial_Price(int RoomID) {
    Statement& q = session_.MyQuery3;
    q.Close();
    q.ClearSQL();
    q.AddSQL(QStringLiteral("Select roomno From cashsp Where roomno= :X1"));
    q.ParamByName(QStringLiteral("X1")).setInteger(RoomID);
    return rowExists(q);
}

double RoomRates::Get_CashSpecial_Price(int Roomno) {
    Statement& q = session_.MyBABQ1;
    q.Close();
    q.ClearSQL();
    q.AddSQL(QStringLiteral("Select Price From Cashsp Where roomno= :X1"));
    q.ParamByName(QStringLiteral("X1")).setInteger(Roomno);
    q.Open();
    const double price = q.FieldByName(QStringLiteral("Price")).asFloat();
    q.Close();
    return price;
}

bool RoomRates::Is_Exist_In_MasterSpecial_Price(int RoomID) {
    Statement& q = session_.MyQuery3;
    q.Close();
    q.ClearSQL();
    q.AddSQL(QStringLiteral("Select accno From mastersp Where accno= :X1"));
    q.ParamByName(QStringLiteral("X1")).setInteger(RoomID);
    return rowExists(q);
}

double RoomRates::Get_MasterSpecial_Price(int Roomno) {
    Statement& q = session_.MyBABQ1;
    q.Close();
    q.ClearSQL();
    q.AddSQL(QStringLiteral("Select Price From mastersp Where accno= :X1"));
    q.ParamByName(QStringLiteral("X1")).setInteger(Roomno);
    q.Open();
    const double price = q.FieldByName(QStringLiteral("Price")).asFloat();
    q.Close();
    return price;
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
