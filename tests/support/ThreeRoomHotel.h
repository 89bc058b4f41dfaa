#pragma once

namespace wadrin::test {

// Three priced rooms with one resident each. Posting 14 March 2023 charges room 105 (80 for two
// persons) and room 201 (its cash price 55.5); room 202's guest entered that morning and is not
// due.
inline const char* const kThreeRoomHotel =
    "INSERT INTO Price (Room, RType, Price, Price2, Price3, price4, price5, price6) VALUES "
    "(105, 1, 60, 80, 95, 110, 120, 130), (201, 2, 70, 90, 100, 110, 120, 130), "
    "(202, 2, 70, 90, 100, 110, 120, 130);"
    "INSERT INTO cashsp (roomno, price) VALUES (201, 55.5);"
    "INSERT INTO TenantD (RoomNo, GuestType, AgencyID, PF, `Single`, EnterD, ETime, accno, "
    "Invoce_No) VALUES "
    "(105, 0, 0, 71, 2, '2023-03-13', '22:10:00', 0, 9001),"
    "(201, 0, 0, 72, 1, '2023-03-10', '12:00:00', 0, 9002),"
    "(202, 0, 0, 73, 1, '2023-03-14', '09:30:00', 0, 9003)";

}  // namespace wadrin::test
