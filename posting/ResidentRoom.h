#pragma once

#include <QString>

#include "base/DateTime.h"

namespace wadrin {

// A room of the resident list that a posting charges (the resident rows of TenantD of the rooms
// that the price table knows), with the values of its first resident row.
struct ResidentRoom {
    int room = 0;
    QString roomText;   // RoomNo as the row gives it
    int occupancy = 1;  // the persons charged for, at least one
    int pf = 0;
    int agencyId = 0;
    int masterAccount = 0;
    DateTimeValue entryDate = 0;
};

}  // namespace wadrin
