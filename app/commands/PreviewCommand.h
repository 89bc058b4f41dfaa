#pragma once

#include <QString>

namespace wadrin {

class Clock;
struct Invocation;

// --preview with the invocation's date (today without one): what a posting starting at the
// window's opening on the date would charge, room by room, with the findings that need a look
// before it. Reads only. Exit codes of monitoring plugins: 0 nothing to look at, 1 findings,
// 3 could not tell.
int runPreview(const Invocation& invocation, const Clock& clock, const QString& settingsPath);

}  // namespace wadrin
