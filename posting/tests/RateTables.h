#pragma once

namespace wadrin::test {

// Rooms and prices that exercise every rule of the rate resolution:
//   101 (type 2) has a full price row;   102 (type 3) has NULL prices from two persons on;
//   103 (type 2) has a cash price too;   104 (type 5) has a type no agency has prices for;
//   105 has a cash row with a NULL price and no Price row; 106 has no row anywhere.
// Agency 7 has prices for types 2 and 3, agency 9 only NULL prices, agency 8 none at all.
// Master account 900 and master account 0 have fixed prices; 500 has none.
inline const char* const kRateTables =
    "INSERT INTO Price (Room, RType, Price, Price2, Price3, price4, price5, price6) VALUES"
    " (101, 2, 10, 20, 30, 40, 50, 60),"
    " (102, 3, 15, NULL, NULL, NULL, NULL, NULL),"
    " (103, 2, 11, 21, 31, 41, 51, 61),"
    " (104, 5, 12, 22, 32, 42, 52, 62);"
    "INSERT INTO cashsp (roomno, price) VALUES (103, 75.5), (105, NULL);"
    "INSERT INTO SpecialPrice (Comp_ID, Comp_Name, RoomType, Price1, Price2) VALUES"
    " (7, 'Sahara Travel', 2, 55, 65),"
    " (7, 'Sahara Travel', 3, 57, 67),"
    " (9, 'Oasis Tours', 2, NULL, NULL);"
    "INSERT INTO mastersp (accno, Price) VALUES (900, 120), (0, 99);";

}  // namespace wadrin::test
