#pragma once

#include <QByteArray>
#include <chrono>

namespace wadrin::systemd {

// systemd's notify protocol (sd_notify): the state lines a service started by systemd sends,
// such as "READY=1" or "STATUS=...". Nothing is sent where NOTIFY_SOCKET is unset, and on
// platforms without libsystemd.
void notify(const QByteArray& state);

// How often the service says WATCHDOG=1: half the watchdog interval that systemd set for this
// process (WATCHDOG_USEC); zero when it set none.
std::chrono::microseconds watchdogPingInterval();

}  // namespace wadrin::systemd
