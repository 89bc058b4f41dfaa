#pragma once

#include <QString>

#include "base/DateTime.h"

namespace wadrin {

class Session;

// The latest date in DailyRate that is not after the hotel's today, read on lookups (left
// open); 0 when there is none. A marker of a later date (written by a workstation whose clock was
// wrong) is passed over, so it never hides the dates that were missed before it. The date is
// today exactly when today is posted.
DateTimeValue readLastPostingDate(Session& session, DateTimeValue today);

// The hotel's name and its three named computers, as the Info table holds them.
struct HotelInfo {
    QString pc1;
    QString pc2;
    QString pc3;
    QString topHeader;
};

// The first row of Info, read on lookups (left open); empty texts when the table is empty.
HotelInfo readHotelInfo(Session& session);

}  // namespace wadrin
