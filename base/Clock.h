#pragma once

#include "DateTime.h"

namespace wadrin {

// Where all logic reads the time from. The system clock in the program; tests pass fixed or
// stepping clocks.
class Clock {
  public:
    virtual ~Clock() = default;
    // Local date and time of day, to the millisecond.
    virtual DateTimeValue now() const = 0;

    // Each of these reads the clock anew.
    DateTimeValue date() const { return datetime::datePart(now()); }
    DateTimeValue time() const { return datetime::timePart(now()); }
};

class SystemClock final : public Clock {
  public:
    DateTimeValue now() const override;
};

}  // namespace wadrin
