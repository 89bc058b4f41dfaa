#pragma once

#include <string>

#include "support/HotelRows.h"

namespace wadrin::test {

// Three priced rooms with one resident each. Posting 14 March 2023 charges room 105 (80 for two
// persons) and room 201 (its cash price 55.5); room 202's guest entered that morning and is not
// due.
inline const std::string kThreeRoomHotel =
    priceRowsSql({{.room = 105, .type = 1, .prices = {60, 80, 95, 110, 120, 130}},
                  {.room = 201, .type = 2, .prices = {70, 90, 100, 110, 120, 130}},
                  {.room = 202, .type = 2, .prices = {70, 90, 100, 110, 120, 130}}}) +
    ";INSERT INTO cashsp (roomno, price) VALUES (201, 55.5);" +
    residentRowsSql({{.room = 105,
                      .pf = 71,
                      .persons = 2,
                      .enterDate = "2023-03-13",
                      .enterTime = "22:10:00",
                      .invoice = 9001},
                     {.room = 201,
                      .pf = 72,
                      .enterDate = "2023-03-10",
                      .enterTime = "12:00:00",
                      .invoice = 9002},
                     {.room = 202,
                      .pf = 73,
                      .enterDate = "2023-03-14",
                      .enterTime = "09:30:00",
                      .invoice = 9003}});

}  // namespace wadrin::test
