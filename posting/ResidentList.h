#pragma once

#include <QString>

#include "base/DateTime.h"

namespace wadrin {

class Statement;

// A room of the resident list, with the values of its first resident row.
struct ResidentRoom {
    int room = 0;
    QString roomText;   // RoomNo as the row gives it
    int occupancy = 1;  // the persons charged for, at least one
    int pf = 0;
    int agencyId = 0;
    int masterAccount = 0;
    DateTimeValue entryDate = 0;
};

// The resident list that a posting charges: the resident rows (GuestType 0) of TenantD of the
// rooms that the price table knows, ascending by room. A room with several resident rows is
// charged once, with the values of its first row; rows of room 0 at the head of the list are
// passed over, as a room number that equals none before it.
class ResidentList {
  public:
    // Reads the list on the statement object, which holds it until the list is read through.
    explicit ResidentList(Statement& query);

    bool atEnd() const;
    // The room whose first row is the current row; nullptr on the rows after a room's first.
    const ResidentRoom* firstRowOfRoom() const { return isFirstRow_ ? &room_ : nullptr; }
    void next();
    // Every row of the list, first rows or not.
    int rowCount() const;

  private:
    void readRow();

    Statement& query_;
    int previousRoom_ = 0;
    bool isFirstRow_ = false;
    ResidentRoom room_;
};

}  // namespace wadrin
