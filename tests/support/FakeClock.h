#pragma once

#include <vector>

#include "base/Clock.h"

namespace wadrin::test {

// A clock that stands still at the time it is set to.
class FixedClock final : public Clock {
  public:
    explicit FixedClock(DateTimeValue value = 0) : value_(value) {}
    void set(DateTimeValue value) { value_ = value; }
    void set(int y, int mo, int d, int h, int mi, int s, int ms = 0) {
        value_ = datetime::encodeDate(y, mo, d) + datetime::encodeTime(h, mi, s, ms);
    }
    DateTimeValue now() const override { return value_; }

  private:
    DateTimeValue value_;
};

// A clock that moves on by a fixed step each time it is read.
class SteppingClock final : public Clock {
  public:
    SteppingClock(DateTimeValue start, int stepMilliseconds)
        : value_(start), step_(stepMilliseconds / datetime::kMillisecondsPerDay) {}
    DateTimeValue now() const override {
        DateTimeValue v = value_;
        value_ += step_;
        return v;
    }

  private:
    mutable DateTimeValue value_;
    DateTimeValue step_;
};

}  // namespace wadrin::test
