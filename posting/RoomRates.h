#pragma once

#include <QString>

#include "posting/NightRules.h"

namespace wadrin {

class Session;

using rules::ChargeAmount;

// Decides what one night in one room costs, from the Price, SpecialPrice, cashsp and mastersp
// tables. Reads only; every call reads the tables anew.
class RoomRates {
  public:
    explicit RoomRates(Session& session);

    // The base price: the room's cash price when it has one, otherwise its price for RoomType
    // persons (1 to 5, 6 or more); 0 when the room has no price row.
    double Get_Room_Price(const QString& RoomNo, int RoomType);
    int Get_Room_Kind(int RoomNo);
    bool Is_Exist_In_Special_Price(int CompID);
    double Get_Special_Price(int CompID, int RoomType, int PersonCount);
    bool Is_Exist_In_CashSpecial_Price(int RoomID);
    double Get_CashSpecial_Price(int Roomno);
    bool Is_Exist_In_MasterSpecial_Price(int masteraccno);
    double Get_MasterSpecial_Price(int masteraccno);

    // Looks up the agency price (only for an agency other than 0), the room's cash price and the
    // master account's price, each read only where its table has a row, and lets the rules pick.
    ChargeAmount Apply_Special_Prices(int AgencyID, int RoomNo, int Persons, int masteraccno,
                                      int RoomKind, double RoomPrice);

  private:
    Session& session_;
};

}  // namespace wadrin
