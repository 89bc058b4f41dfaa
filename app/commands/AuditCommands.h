#pragma once

#include <QString>

namespace wadrin {

class Clock;
struct Invocation;

// --preview with the invocation's date (today without one): what a posting starting at 14:00:00
// on the date would charge, room by room, with the findings that need a look before it. Reads
// only. Exit codes of monitoring plugins: 0 nothing to look at, 1 findings, 3 could not tell.
int runPreview(const Invocation& invocation, const Clock& clock, const QString& settingsPath);

// --report with the invocation's date: what was posted for the date, room by room, beside what
// the rules charge now. Reads only. 0 nothing to look at, 1 the posted rows disagree with the
// rules they were written by, 3 could not tell.
int runReport(const Invocation& invocation, const QString& settingsPath);

}  // namespace wadrin
