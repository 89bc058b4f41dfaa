/*
 * Converts date-time values (days since 30 December 1899, with the fraction as the time of day) to
 * and from calendar fields and Qt's date and time types. Every reader goes through split(), which
 * rounds to the millisecond and handles values before the epoch, where the value is negative but
 * the fraction still counts forward from that date's midnight. The writers that join a date and a
 * time subtract the time from a negative date for the same reason. QDate's Julian day numbers do
 * all the calendar arithmetic.
 */
#include "DateTime.h"

#include <cmath>

namespace wadrin::datetime {

namespace {

constexpr long long kMsPerDay = 86400000LL;

// QDate(1899, 12, 30).toJulianDay(), as a constant so that it is ready before any static
// initialiser uses it.
constexpr qint64 kEpochJulianDay = 2415019;

struct Split {
    long long days;
    long long msOfDay;
};

// Whole days and milliseconds of the day, rounded to the millisecond. Before the epoch the whole
// part is the date and the fraction, taken without its sign, the time of day.
Split split(DateTimeValue value) {
    // From the epoch on, the total is rounded once and then divided. For example, 1.5 gives
    // 129600000 ms, which is day 1 and 43200000 ms (noon).
    if (value >= 0) {
        const long long total = std::llround(value * kMillisecondsPerDay);
        return {total / kMsPerDay, total % kMsPerDay};
    }
    // Truncating toward zero keeps the date: -1.25 gives day -1 (29 December 1899) and a fraction
    // of 0.25, which is 06:00.
    const double whole = std::trunc(value);
    long long ms = std::llround(std::fabs(value - whole) * kMillisecondsPerDay);
    // Rounding a fraction just under 1 can reach a whole day, so it is held at the day's last
    // millisecond to keep the date unchanged.
    if (ms >= kMsPerDay) ms = kMsPerDay - 1;
    return {static_cast<long long>(whole), ms};
}

}  // namespace

DateTimeValue encodeDate(int year, int month, int day) {
    // 1970-01-01 is Julian day 2440588, so it encodes as 2440588 - 2415019 = 25569.
    return static_cast<double>(QDate(year, month, day).toJulianDay() - kEpochJulianDay);
}

DateTimeValue encodeTime(int hour, int minute, int second, int millisecond) {
    const long long ms = ((hour * 60LL + minute) * 60 + second) * 1000 + millisecond;
    return static_cast<double>(ms) / kMillisecondsPerDay;
}

DateTimeValue encode(const CivilDateTime& v) {
    const double date = encodeDate(v.year, v.month, v.day);
    const double time = encodeTime(v.hour, v.minute, v.second, v.millisecond);
    // Date -1 with 06:00 (0.25) gives -1.25, which split() reads back as the same date and time.
    return date < 0 ? date - time : date + time;
}

CivilDateTime decode(DateTimeValue value) {
    const Split s = split(value);
    const QDate d = QDate::fromJulianDay(kEpochJulianDay + s.days);
    CivilDateTime c;
    c.year = d.year();
    c.month = d.month();
    c.day = d.day();
    c.hour = static_cast<int>(s.msOfDay / 3600000);
    c.minute = static_cast<int>(s.msOfDay / 60000 % 60);
    c.second = static_cast<int>(s.msOfDay / 1000 % 60);
    c.millisecond = static_cast<int>(s.msOfDay % 1000);
    return c;
}

DateTimeValue datePart(DateTimeValue value) {
    return static_cast<double>(split(value).days);
}

DateTimeValue timePart(DateTimeValue value) {
    return static_cast<double>(split(value).msOfDay) / kMillisecondsPerDay;
}

DateTimeValue wholeSeconds(DateTimeValue value) {
    const long long ms = split(value).msOfDay;
    // Drops the milliseconds and the date: 45296789 ms becomes 45296000, that is 12:34:56.
    return static_cast<double>(ms - ms % 1000) / kMillisecondsPerDay;
}

long long millisecondsOfDay(DateTimeValue value) {
    return split(value).msOfDay;
}

DateTimeValue fromQDate(const QDate& value) {
    return static_cast<double>(value.toJulianDay() - kEpochJulianDay);
}

DateTimeValue fromQDateTime(const QDateTime& value) {
    const double date = fromQDate(value.date());
    // The date and time are taken as they stand in the QDateTime's own zone, with no conversion.
    const double time = value.time().msecsSinceStartOfDay() / kMillisecondsPerDay;
    return date < 0 ? date - time : date + time;
}

QDate toQDate(DateTimeValue value) {
    return QDate::fromJulianDay(kEpochJulianDay + split(value).days);
}

QTime toQTime(DateTimeValue value) {
    // split() keeps the milliseconds below 86400000, so the value fits an int.
    return QTime::fromMSecsSinceStartOfDay(static_cast<int>(split(value).msOfDay));
}

QString isoDate(DateTimeValue value) {
    return toQDate(value).toString(Qt::ISODate);
}

QDateTime toQDateTime(DateTimeValue value) {
    return QDateTime(toQDate(value), toQTime(value));
}

}  // namespace wadrin::datetime
