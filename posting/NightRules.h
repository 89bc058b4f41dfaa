#pragma once

#include "db/DateTime.h"

namespace wadrin::rules {

// Whether a room owes the posting date's rent: a guest who entered before the posting date has
// had a night; one who entered on it has had one only when the room's earliest entry time lies
// before 06:00:00 or after 13:59:59. The entry time is compared as it stands: a TIME value beyond
// a day (30:00:00) or below zero (-08:00:00) is not folded into one day, so it lies outside the
// limits and the room is charged.
bool isRentDue(DateTimeValue entryDate, DateTimeValue postingDate, DateTimeValue earliestEntry);

}  // namespace wadrin::rules
