#include "Clock.h"

#include <utility>

#ifndef Q_OS_WIN
#include <time.h>
#endif

namespace wadrin {

namespace {

constexpr qint64 kUnixEpochDay = 25569;  // 1970-01-01 as a date-time value
constexpr qint64 kMillisecondsPerDayInt = 86400000;

}  // namespace

ZoneTime::ZoneTime(QTimeZone zone) : zone_(std::move(zone)) {}

DateTimeValue Clock::utcNow() const {
    const DateTimeValue local = now();
    return datetime::fromQDateTime(
        QDateTime(datetime::toQDate(local), datetime::toQTime(local), zone()).toUTC());
}

DateTimeValue ZoneTime::utc(qint64 ms) {
    qint64 day = ms / kMillisecondsPerDayInt;
    qint64 ofDay = ms % kMillisecondsPerDayInt;
    if (ofDay < 0) {
        ofDay += kMillisecondsPerDayInt;
        --day;
    }
    const double date = static_cast<double>(kUnixEpochDay + day);
    // As datetime::encode() puts the date and the time of day together.
    const double time = static_cast<double>(ofDay) / datetime::kMillisecondsPerDay;
    return date < 0 ? date - time : date + time;
}

DateTimeValue ZoneTime::at(qint64 ms) const {
    if (ms < offsetFrom_ || ms >= offsetUntil_) {
        const QDateTime moment = QDateTime::fromMSecsSinceEpoch(ms, QTimeZone::utc());
        offsetMilliseconds_ = zone_.offsetFromUtc(moment) * 1000LL;
        const QTimeZone::OffsetData next = zone_.nextTransition(moment);
        offsetFrom_ = ms;
        offsetUntil_ = next.atUtc.isValid() ? next.atUtc.toMSecsSinceEpoch()
                                            : std::numeric_limits<qint64>::max();
    }
    // The local wall time read as if it were UTC.
    return utc(ms + offsetMilliseconds_);
}

QTimeZone SystemClock::zone() const {
    return zoneTime_ ? zoneTime_->zone() : QTimeZone::systemTimeZone();
}

DateTimeValue SystemClock::utcNow() const {
    return ZoneTime::utc(QDateTime::currentMSecsSinceEpoch());
}

#ifdef Q_OS_WIN

DateTimeValue SystemClock::now() const {
    if (zoneTime_) return zoneTime_->at(QDateTime::currentMSecsSinceEpoch());
    return datetime::fromQDateTime(QDateTime::currentDateTime());
}

#else

// The C library's local time, read directly. QDateTime::currentDateTime() asks the C library to
// look at the time-zone settings again on every call (with TZ unset, a stat of /etc/localtime),
// which made the clock the largest part of an idle tick's own work: the tick reads it five times.
// Here the settings are looked at again once a minute, so a change of the machine's time zone
// still shows within a minute, and the date and time of day of one second are worked out once.
DateTimeValue SystemClock::now() const {
    struct Second {
        time_t seconds = -1;
        double date = 0;
        long long millisecondsOfDay = 0;
    };
    static thread_local Second last;
    static thread_local time_t zoneCheckedMinute = -1;

    timespec ts{};
    clock_gettime(CLOCK_REALTIME, &ts);
    if (zoneTime_) return zoneTime_->at(ts.tv_sec * 1000LL + ts.tv_nsec / 1000000);
    if (ts.tv_sec / 60 != zoneCheckedMinute) {
        tzset();
        zoneCheckedMinute = ts.tv_sec / 60;
        last.seconds = -1;
    }
    if (ts.tv_sec != last.seconds) {
        tm local{};
        if (localtime_r(&ts.tv_sec, &local) == nullptr)
            return datetime::fromQDateTime(QDateTime::currentDateTime());
        const int second = local.tm_sec > 59 ? 59 : local.tm_sec;  // a leap second stays put
        last.seconds = ts.tv_sec;
        last.date = datetime::encodeDate(local.tm_year + 1900, local.tm_mon + 1, local.tm_mday);
        last.millisecondsOfDay = ((local.tm_hour * 60LL + local.tm_min) * 60 + second) * 1000;
    }
    // As datetime::encode() puts the date and the time of day together.
    const double time = static_cast<double>(last.millisecondsOfDay + ts.tv_nsec / 1000000) /
                        datetime::kMillisecondsPerDay;
    return last.date < 0 ? last.date - time : last.date + time;
}

#endif

}  // namespace wadrin
