#pragma once

#include <QTimeZone>
#include <limits>
#include <optional>

#include "DateTime.h"

namespace wadrin {

// Where all logic reads the time from. The system clock in the program; tests pass fixed or
// stepping clocks.
class Clock {
  public:
    virtual ~Clock() = default;
    // Local date and time of day in the clock's zone, to the millisecond.
    virtual DateTimeValue now() const = 0;
    // The zone whose local time now() gives: the machine's unless the clock is given another.
    virtual QTimeZone zone() const { return QTimeZone::systemTimeZone(); }
    // The same moment as now() in UTC, for comparing with clocks elsewhere (a database server).
    virtual DateTimeValue utcNow() const;

    // Each of these reads the clock anew.
    DateTimeValue date() const { return datetime::datePart(now()); }
    DateTimeValue time() const { return datetime::timePart(now()); }
};

// The local time of a zone at a moment, from the zone's rules (the IANA time-zone data). The
// zone's offset is worked out once for each span between two of its changes (daylight saving
// begins or ends), so that reading the time over and over costs an addition.
class ZoneTime {
  public:
    explicit ZoneTime(QTimeZone zone);
    // The local date and time at the moment, given in milliseconds since 1970-01-01 00:00 UTC.
    DateTimeValue at(qint64 millisecondsSinceEpoch) const;
    // The date and time in UTC at that moment.
    static DateTimeValue utc(qint64 millisecondsSinceEpoch);
    const QTimeZone& zone() const { return zone_; }

  private:
    QTimeZone zone_;
    mutable qint64 offsetFrom_ = std::numeric_limits<qint64>::max();
    mutable qint64 offsetUntil_ = std::numeric_limits<qint64>::min();
    mutable qint64 offsetMilliseconds_ = 0;
};

// The real time: the machine's local time, or a given zone's (a hotel in another zone than the
// machine it is posted from).
class SystemClock final : public Clock {
  public:
    SystemClock() = default;
    explicit SystemClock(const QTimeZone& zone) : zoneTime_(ZoneTime(zone)) {}
    DateTimeValue now() const override;
    QTimeZone zone() const override;
    DateTimeValue utcNow() const override;

  private:
    std::optional<ZoneTime> zoneTime_;
};

}  // namespace wadrin
