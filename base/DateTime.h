#pragma once

#include <QDate>
#include <QDateTime>
#include <QString>
#include <QTime>

namespace wadrin {

// A date-time value counts days since 30 December 1899: the whole part is the date, the fraction
// the time of day. A date has no fraction; a time of day has no whole part.
using DateTimeValue = double;

struct CivilDateTime {
    int year = 1899;
    int month = 12;
    int day = 30;
    int hour = 0;
    int minute = 0;
    int second = 0;
    int millisecond = 0;
};

namespace datetime {

constexpr double kMillisecondsPerDay = 86400000.0;

DateTimeValue encodeDate(int year, int month, int day);
DateTimeValue encodeTime(int hour, int minute, int second, int millisecond = 0);
DateTimeValue encode(const CivilDateTime& value);
CivilDateTime decode(DateTimeValue value);

// The date without its time of day.
DateTimeValue datePart(DateTimeValue value);
// The time of day without its date.
DateTimeValue timePart(DateTimeValue value);
// The time of day cut down to the whole second.
DateTimeValue wholeSeconds(DateTimeValue value);
// Milliseconds since midnight of the time of day, for exact comparisons.
long long millisecondsOfDay(DateTimeValue value);

DateTimeValue fromQDateTime(const QDateTime& value);
DateTimeValue fromQDate(const QDate& value);
QDate toQDate(DateTimeValue value);
QTime toQTime(DateTimeValue value);
QDateTime toQDateTime(DateTimeValue value);

// The date as the records, reports and scripts write it on every workstation: 2023-03-14.
QString isoDate(DateTimeValue value);

}  // namespace datetime
}  // namespace wadrin
