#pragma once

#include <string>
#include <vector>

#include "support/HotelRows.h"
#include "support/TestDatabase.h"
#include "support/TraceBytes.h"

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

// What posting 14 March 2023 writes for the hotel, hand-written, and the queries that read it
// back; the times of day, the row ids and the computer name are left to each test.
inline const std::string kPostingTraceSql =
    "SELECT Operator, XDate, HEX(Operation), HEX(Details), RoomNo, PF FROM Traceop WHERE "
    "HEX(Operation) <> '" +
    kStartUpActionHex + "' ORDER BY ID";
inline const std::vector<Row> kPostingTraceOf14March = {
    {"Auto", "2023-03-14", kPostingStartActionHex, kPostingStartDetailHex, "000", "0"},
    {"Auto", "2023-03-14", kRoomActionHex, kRoomDetailFor14March2023Hex, "105", "0"},
    {"Auto", "2023-03-14", kRoomActionHex, kRoomDetailFor14March2023Hex, "201", "0"},
    {"Auto", "2023-03-14", kRoomActionHex, kRoomDetailFor14March2023Hex, "202", "0"},
    {"Auto", "2023-03-14", kSummaryActionHex, kSummaryDetailFor14March2023Hex, "3", "0"}};

// Room 105: two persons at 80; room 201: its cash price, flagged (DocNo 1); room 202 is not
// charged. The category and description are Windows-1256 bytes.
inline const std::string kInvoiceLinesSql =
    "SELECT DocNo, ROOM, HEX(Catagory), HEX(SERVICE), Qty, Price, Total, XDate, ShiftNo, PF, "
    "Invoce_No, servcode FROM InvDetails ORDER BY ROOM";
inline const std::vector<Row> kInvoiceLinesOf14March = {
    {"0", "105", "C7EDCCC7D120DBD1DDC9",
     "C7EDCCC7D120DBD1DDC920D1DEE32031303520E1EDE6E32031342F30332F32303233", "2", "80", "80",
     "2023-03-14", "0", "71", "9001", "1"},
    {"1", "201", "C7EDCCC7D120DBD1DDC9",
     "C7EDCCC7D120DBD1DDC920D1DEE32032303120E1EDE6E32031342F30332F32303233", "1", "55.5", "55.5",
     "2023-03-14", "0", "72", "9002", "1"}};

inline const std::string kLedgerLinesSql =
    "SELECT PF, Invoce_No, Room, ServCode, XDate, DocNo, CheckedOut, OpID, DEBIT, AgencyID FROM "
    "NewDaily ORDER BY Room";
inline const std::vector<Row> kLedgerLinesOf14March = {
    {"71", "9001", "105", "1", "2023-03-14", "0", "0", "0", "80", "0"},
    {"72", "9002", "201", "1", "2023-03-14", "1", "0", "0", "55.5", "0"}};

}  // namespace wadrin::test
