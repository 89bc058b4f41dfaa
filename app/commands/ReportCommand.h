#pragma once

#include <QString>

namespace wadrin {

struct Invocation;

// --report with the invocation's date: what was posted for the date, room by room, beside what
// the rules charge now. Reads only. 0 nothing to look at, 1 the posted rows disagree with the
// rules they were written by, 3 could not tell.
int runReport(const Invocation& invocation, const QString& settingsPath);

}  // namespace wadrin
