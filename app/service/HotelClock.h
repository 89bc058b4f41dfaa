#pragma once

#include <QTimeZone>
#include <optional>

#include "base/Clock.h"

namespace wadrin {

// The service's clock: the real time in the hotel's zone (the machine's without one), which a
// reload of the settings may change.
class HotelClock final : public Clock {
  public:
    explicit HotelClock(const std::optional<QTimeZone>& zone) { setZone(zone); }
    void setZone(const std::optional<QTimeZone>& zone) {
        clock_ = zone ? SystemClock(*zone) : SystemClock();
    }
    DateTimeValue now() const override { return clock_.now(); }
    QTimeZone zone() const override { return clock_.zone(); }
    DateTimeValue utcNow() const override { return clock_.utcNow(); }

  private:
    SystemClock clock_;
};

}  // namespace wadrin
