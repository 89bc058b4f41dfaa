// The system clock reads the local date and time as Qt's QDateTime::currentDateTime() does, in
// the time zone of the workstation, to the millisecond.
#include <gtest/gtest.h>

#include <QDateTime>
#include <chrono>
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
    // Readings within one second and across the turn of two seconds, for two seconds of real
    // time however fast the machine reads the clock.
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(2100);
    while (std::chrono::steady_clock::now() < end) {
        const DateTimeValue before = qtNow();
        const DateTimeValue now = clock.now();
        const DateTimeValue after = qtNow();
        ASSERT_LE(before, now);
        ASSERT_LE(now, after);
    }
    const DateTimeValue utc = datetime::fromQDateTime(QDateTime::currentDateTimeUtc());
    EXPECT_NEAR(clock.now() - utc, 3.0 / 24, 1.0 / 86400);
}

}  // namespace
}  // namespace wadrin
