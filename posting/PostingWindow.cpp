/*
 * Turns the window's fixed bounds, held as milliseconds of the day, into day fractions, clock
 * texts and tests on a time of day. Every test converts the time of day to milliseconds and
 * compares it with the constants.
 */
#include "posting/PostingWindow.h"

namespace wadrin::posting_window {

namespace {

DateTimeValue timeOfDayAt(long long ms) {
    // Dividing by the milliseconds in a day gives a fraction of a day; 14:00:00 gives 14/24, about
    // 0.5833.
    return static_cast<double>(ms) / datetime::kMillisecondsPerDay;
}

QString clockText(long long ms) {
    // Integer division drops the milliseconds: 50,400,000 ms is 50,400 s, written 14:00:00 with
    // each part padded to two digits.
    const long long seconds = ms / 1000;
    return QStringLiteral("%1:%2:%3")
        .arg(seconds / 3600, 2, 10, QLatin1Char('0'))
        .arg(seconds / 60 % 60, 2, 10, QLatin1Char('0'))
        .arg(seconds % 60, 2, 10, QLatin1Char('0'));
}

}  // namespace

DateTimeValue opens() {
    return timeOfDayAt(kOpensMs);
}

DateTimeValue closes() {
    return timeOfDayAt(kClosesMs);
}

bool isOver(DateTimeValue timeOfDay) {
    // The test is strictly after the close, so 14:05:00.000 is still in the window and
    // 14:05:00.001 is over.
    return datetime::millisecondsOfDay(timeOfDay) > kClosesMs;
}

bool contains(DateTimeValue timeOfDay) {
    const long long ms = datetime::millisecondsOfDay(timeOfDay);
    return ms >= kOpensMs && ms <= kClosesMs;
}

long long millisecondsAfterOpening(DateTimeValue timeOfDay) {
    return datetime::millisecondsOfDay(timeOfDay) - kOpensMs;
}

QString opensText() {
    return clockText(kOpensMs);
}

QString closesText() {
    return clockText(kClosesMs);
}

QString spanText() {
    return opensText() + QStringLiteral(" to ") + closesText();
}

}  // namespace wadrin::posting_window
