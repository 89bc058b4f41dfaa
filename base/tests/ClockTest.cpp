// The system clock reads the local date and time as Qt's QDateTime::currentDateTime() does, in
// the time zone of the workstation, to the millisecond.
#include <gtest/gtest.h>

#include <QDateTime>
#include <cstdlib>

#include "base/Clock.h"

namespace wadrin {
namespace {

DateTimeValue qtNow() {
    return datetime::fromQDateTime(QDateTime::currentDateTime());
}

TEST(SystemClock, ReadsTheLocalTimeAsQtDoes) {
    // Three hours east of UTC, written as a rule so that no time-zone files are needed; set
    // before the first reading, which takes the zone.
    setenv("TZ", "AST-3", 1);
    const SystemClock clock;
    // Readings within one second and across the turn of two seconds.
    const DateTimeValue first = clock.now();
    double seconds = 0;
    for (int i = 0; i < 10000000 && seconds < 2; ++i) {
        const DateTimeValue before = qtNow();
        const DateTimeValue now = clock.now();
        const DateTimeValue after = qtNow();
        ASSERT_LE(before, now);
        ASSERT_LE(now, after);
        seconds = (now - first) * 86400;
    }
    EXPECT_GE(seconds, 2.0);
    const DateTimeValue utc = datetime::fromQDateTime(QDateTime::currentDateTimeUtc());
    EXPECT_NEAR(clock.now() - utc, 3.0 / 24, 1.0 / 86400);
}

}  // namespace
}  // namespace wadrin
