#pragma once

#include <QString>

namespace wadrin {

class Clock;

// Exit codes of --post-missed.
inline constexpr int kPostMissedPosted = 0;   // today is posted: by this run or already before
inline constexpr int kPostMissedRefused = 1;  // refused, nothing written
inline constexpr int kPostMissedFailed = 2;   // failed, nothing written
inline constexpr int kPostMissedUnknown = 3;  // outcome unknown: --check tells

// --post-missed: posts today's date now, once today's posting window has passed and the date has
// no marker, with the same guard, transaction, rows and trace texts as the automatic posting.
// A date posted already is no error: it says so and ends with 0, so that a timer that runs it
// again stays quiet. It refuses, writing nothing, before the window has passed, when another
// workstation is posting the date, on a cluster that cannot be guarded, and on tables that
// cannot roll back, where a failure midway could not be undone.
int runPostMissed(const Clock& clock, const QString& settingsPath);

}  // namespace wadrin
