#pragma once

#include <QString>

#include "base/DateTime.h"

namespace wadrin::command_output {

// One line of the command's report on standard output.
void out(const QString& line);
// One line on standard error, after "WadrinRate: ".
void err(const QString& line);

// Dates and times of reports are written the same on every workstation, for scripts to read:
// 2023-03-14 and 09:30:00.
using datetime::isoDate;
QString clockTime(DateTimeValue time);
QString amount(double value);

}  // namespace wadrin::command_output
