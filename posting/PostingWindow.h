#pragma once

#include <QString>

#include "base/DateTime.h"

namespace wadrin {

// The daily posting window, 14:00:00 to 14:05:00 with both ends included: the only times of day
// at which the poster charges a night's rent by itself. Every rule and every text that speaks of
// the window takes it from here.
namespace posting_window {

inline constexpr long long kOpensMs = (14 * 60 * 60) * 1000LL;            // 14:00:00.000
inline constexpr long long kClosesMs = (14 * 60 * 60 + 5 * 60) * 1000LL;  // 14:05:00.000

// The times of day at which the window opens and ends.
DateTimeValue opens();
DateTimeValue closes();

// Whether the window is over at this time of day (after its last second).
bool isOver(DateTimeValue timeOfDay);
// Whether the time of day lies in the window, both ends included.
bool contains(DateTimeValue timeOfDay);
// How many milliseconds the time of day lies after the window opens; negative before it.
long long millisecondsAfterOpening(DateTimeValue timeOfDay);

// "14:00:00", "14:05:00", and "14:00:00 to 14:05:00".
QString opensText();
QString closesText();
QString spanText();

}  // namespace posting_window

}  // namespace wadrin
