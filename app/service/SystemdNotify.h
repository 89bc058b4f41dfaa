#pragma once

#include <QByteArray>
#include <chrono>

namespace wadrin::systemd {

// systemd's notify protocol (sd_notify): the state lines a service started by systemd sends,
// such as "READY=1" or "STATUS=...". Nothing is sent where NOTIFY_SOCKET is unset, and on
// platforms without libsystemd.
void notify(const QByteArray& state);

// The watchdog interval that systemd set for this process (WATCHDOG_USEC): it restarts the
// service when no WATCHDOG=1 came for that long. Zero when it set none.
std::chrono::microseconds watchdogInterval();

}  // namespace wadrin::systemd
