#pragma once

#include <QString>

namespace wadrin::system_log {

// The identifier of every line in the system log (syslog(3); the journal reads it on systemd
// machines).
inline constexpr char kIdentifier[] = "WadrinRate";

enum class Level { Info, Warning, Error };

// Opens the system log under kIdentifier, with the process id. Safe to call more than once.
void open();

// One line to the system log only.
void write(Level level, const QString& message);

// One line to the system log and to standard error ("WadrinRate: " before it).
void record(Level level, const QString& message);

}  // namespace wadrin::system_log
