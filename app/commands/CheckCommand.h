#pragma once

#include <QString>

#include "base/DateTime.h"
#include "posting/PostingCheck.h"

namespace wadrin {

class Clock;
struct Invocation;

// The latest date whose posting window has ended by the clock: today after 14:05:00, yesterday
// before. What --check checks when no date is given.
DateTimeValue latestDueDate(const Clock& clock);

// --check with the invocation's date, or --since and its date, read-only, with the settings file
// at the path. It prints one summary line in the format of monitoring plugins, then the report,
// and gives their exit code: 0 OK, 1 WARNING, 2 CRITICAL, 3 UNKNOWN (could not check).
int runCheck(const Invocation& invocation, const Clock& clock, const QString& settingsPath);

// OK, WARNING, CRITICAL or UNKNOWN.
QString statusWord(CheckStatus status);

// The first line of a monitoring plugin: name, status, text, and after "|" the figures.
QString pluginLine(const QString& name, CheckStatus status, const QString& text,
                   const QString& figures);

// The problem as one line of the report; a problem about a room names it first.
QString problemText(const PostingProblem& problem);

}  // namespace wadrin
