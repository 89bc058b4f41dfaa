#pragma once

#include <QString>

#include "base/DateTime.h"

namespace wadrin {

class Session;

// The latest date in DailyRate, read on MyQuery2 (left open); 0 when the table is empty.
DateTimeValue readLastPostingDate(Session& session);

// The hotel's name and its three named computers, as the Info table holds them.
struct HotelInfo {
    QString pc1;
    QString pc2;
    QString pc3;
    QString topHeader;
};

// The first row of Info, read on MyQuery2 (left open); empty texts when the table is empty.
HotelInfo readHotelInfo(Session& session);

}  // namespace wadrin
