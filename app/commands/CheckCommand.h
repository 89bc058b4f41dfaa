#pragma once

#include <QString>

#include "app/commands/ReadCommand.h"
#include "base/DateTime.h"

namespace wadrin {

class Clock;
struct Invocation;

// The latest date whose posting window has ended by the clock: today once the window is over,
// yesterday before. What --check checks when no date is given.
DateTimeValue latestDueDate(const Clock& clock);

// How --check names itself when it cannot check what (a date, ISO, or a range).
ReadCommand checkCommand(const QString& what);

// --check with the invocation's date, or --since and its date, read-only, with the settings file
// at the path. It prints one summary line in the format of monitoring plugins, then the report,
// and gives their exit code: 0 OK, 1 WARNING, 2 CRITICAL, 3 UNKNOWN (could not check).
int runCheck(const Invocation& invocation, const Clock& clock, const QString& settingsPath);

}  // namespace wadrin
