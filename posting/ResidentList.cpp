/*
 * Walks the resident query row by row and exposes, for each room, only its first row as a
 * ResidentRoom. The constructor sets up and opens the query and judges the first row. next
 * advances the query, and readRow decides whether the new row starts a room by comparing it with
 * the room of the row before.
 */
#include "posting/ResidentList.h"

#include "db/Statement.h"
#include "posting/NightRules.h"

namespace wadrin {

ResidentList::ResidentList(Statement& query) : query_(query) {
    query_.reset(u"reading the resident list",
                 {u"Select Distinct(RoomNo), AgencyID, PF, Single, EnterD, accno",
                  u"From TenantD Where RoomNo in ( Select room from price )and "
                  u"GuestType=0 order By RoomNo"});
    query_.Open();
    // The first row is judged at once, so firstRowOfRoom is valid before any call of next.
    readRow();
}

bool ResidentList::atEnd() const {
    return query_.Eof();
}

void ResidentList::next() {
    query_.Next();
    readRow();
}

int ResidentList::rowCount() const {
    return query_.RecordCount();
}

void ResidentList::readRow() {
    // This is cleared first, so at the end of the list and on a repeated room firstRowOfRoom gives
    // nullptr.
    isFirstRow_ = false;
    if (query_.Eof()) return;
    const int room = query_.field("RoomNo").asInteger();
    // Rows come ordered by RoomNo, so a repeat of the previous room is a later row of the same
    // room, and room_ keeps the values of that room's first row.
    if (room == previousRoom_) return;
    previousRoom_ = room;
    isFirstRow_ = true;
    room_ = {room,
             query_.field("RoomNo").asString(),
             rules::chargedPersons(query_.field("Single").asInteger()),
             query_.field("PF").asInteger(),
             query_.field("AgencyID").asInteger(),
             query_.field("Accno").asInteger(),
             query_.field("EnterD").asDateTime()};
}

}  // namespace wadrin
