/*
 * Passes state lines to sd_notify and asks sd_watchdog_enabled for the watchdog interval; builds
 * without libsystemd send nothing and report zero.
 */
#include "app/service/SystemdNotify.h"

#ifdef WADRIN_HAVE_SYSTEMD
#include <systemd/sd-daemon.h>
#endif

namespace wadrin::systemd {

void notify([[maybe_unused]] const QByteArray& state) {
#ifdef WADRIN_HAVE_SYSTEMD
    ::sd_notify(0, state.constData());
#endif
}

std::chrono::microseconds watchdogInterval() {
#ifdef WADRIN_HAVE_SYSTEMD
    uint64_t usec = 0;
    // A negative result (error) or zero (no watchdog) leaves zero.
    if (::sd_watchdog_enabled(0, &usec) > 0 && usec > 0)
        return std::chrono::microseconds(static_cast<long long>(usec));
#endif
    return std::chrono::microseconds(0);
}

}  // namespace wadrin::systemd
