#pragma once

#include <QString>

namespace wadrin {

class Clock;

// Exit codes of --post-missed.
inline constexpr int kPostMissedPosted = 0;
inline constexpr int kPostMissedRefused = 1;
inline constexpr int kPostMissedFailed = 2;

// --post-missed: posts today's date now, once today's posting window has passed and the date has
// no marker, with the same guard, transaction, rows and trace texts as the automatic posting.
// It refuses, writing nothing, before the window has passed, when the date is posted, when
// another workstation is posting it, and on a cluster that cannot be guarded.
int runPostMissed(const Clock& clock, const QString& settingsPath);

}  // namespace wadrin
