#include "app/service/WakeTimer.h"

#include <gtest/gtest.h>
#include <QCoreApplication>
#include <QEventLoop>
#include <QTimer>

namespace wadrin {
namespace {

QCoreApplication& application() {
    static int argc = 1;
    static char name[] = "app_WakeTimerTest";
    static char* argv[] = {name, nullptr};
    static QCoreApplication app(argc, argv);
    return app;
}

// A wall clock the test sets; the timer still waits in real milliseconds.
struct SetClock {
    qint64 now = 0;
    WakeTimer::WallClock reader() {
        return [this] { return now; };
    }
};

constexpr qint64 kSecond = 1000;
const qint64 kNoon = 1678795200LL * kSecond;  // 2023-03-14 12:00:00 UTC, a whole second

TEST(WakeTimer, ArmsForJustAfterTheNextWholeSecondWhereverItStarts) {
    application();
    SetClock clock;
    WakeTimer timer(clock.reader());
    struct Case {
        qint64 intoSecond;
        int armedFor;
    };
    for (const Case& c : {Case{0, 1005}, Case{4, 1001}, Case{730, 275}, Case{999, 6}}) {
        clock.now = kNoon + c.intoSecond;
        timer.armAtNextSecond();
        EXPECT_EQ(timer.armedFor(), c.armedFor) << c.intoSecond << " ms into the second";
    }
    timer.stop();
    EXPECT_FALSE(timer.isActive());
}

// A moment of the wall clock ahead, one passed, and a delay that comes first (the watchdog's
// next ping); a sleep longer than a timer takes is cut to what it takes.
TEST(WakeTimer, ArmsForTheMomentOrTheDelayWhicheverComesFirst) {
    application();
    SetClock clock;
    clock.now = kNoon + 250;
    WakeTimer timer(clock.reader());
    struct Case {
        qint64 moment;
        qint64 latestDelay;
        int armedFor;
    };
    const qint64 twoHours = 2 * 3600 * kSecond;
    for (const Case& c :
         {Case{kNoon + twoHours, -1, static_cast<int>(twoHours - 250 + 5)},
          Case{kNoon + twoHours, 15000, 15000}, Case{kNoon + 1000, 15000, 755}, Case{kNoon, -1, 0},
          Case{kNoon, 300, 0}, Case{kNoon + 100LL * 24 * 3600 * kSecond, -1, 2147483647}}) {
        timer.armAt(c.moment, c.latestDelay);
        EXPECT_EQ(timer.armedFor(), c.armedFor)
            << "moment " << c.moment - kNoon << ", delay " << c.latestDelay;
        EXPECT_TRUE(timer.isActive());
    }
    timer.stop();
}

// It fires once at its moment and is then idle until armed again.
TEST(WakeTimer, FiresOnceAndSleepsUntilArmedAgain) {
    application();
    WakeTimer timer;
    int fired = 0;
    QObject::connect(&timer, &WakeTimer::timeout, [&] { ++fired; });
    timer.armAt(timer.wallNow() + 200);
    QEventLoop loop;
    QTimer::singleShot(700, &loop, &QEventLoop::quit);
    loop.exec();
    EXPECT_EQ(fired, 1);
    EXPECT_FALSE(timer.isActive());
}

}  // namespace
}  // namespace wadrin
