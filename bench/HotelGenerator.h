#pragma once

#include <string>

#include "BareClient.h"

namespace wadrin::bench {

// A generated hotel: rooms of six types with prices per occupancy, resident guests with and
// without agencies, some sharing a room, some who entered on the posting date, agency prices,
// cash prices of rooms and master-account prices. The same seed gives the same hotel.
struct HotelPlan {
    int occupiedRooms = 100;
    unsigned seed = 20230314;
    int year = 2023, month = 3, day = 14;  // the posting date
};

// What the posting run of the posting date must do with the hotel, for checking its result.
struct HotelFacts {
    int occupiedRooms = 0;     // rooms with a resident row: the rooms the run processes
    int chargedRooms = 0;      // rooms whose rent is due on the posting date
    int residentRows = 0;      // rows of the resident query
    int tenantRows = 0;        // all TenantD rows, other guest types included
    int agencyRooms = 0;       // processed rooms whose first resident has an agency
    int cashPriceRooms = 0;    // charged rooms with a cash price
    int masterPriceRooms = 0;  // charged rooms whose first resident's master account has a price
};

// The schema's statements followed by those that drop the keys of the columns that the posting
// looks rooms, agencies and accounts up by, as an older suite's tables lack them.
std::string withoutLookupKeys(const std::string& schema);

// Fills the hotel tables of the connection's database (which must be empty).
HotelFacts generateHotel(BareConnection& db, const HotelPlan& plan);

}  // namespace wadrin::bench
