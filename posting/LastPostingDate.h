#pragma once

#include "db/DateTime.h"

namespace wadrin {

class Session;

// The latest date in DailyRate, read on MyQuery2 (left open); 0 when the table is empty.
DateTimeValue readLastPostingDate(Session& session);

}  // namespace wadrin
