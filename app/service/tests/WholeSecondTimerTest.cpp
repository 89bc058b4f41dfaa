#include "app/service/WholeSecondTimer.h"

#include <gtest/gtest.h>
#include <QCoreApplication>
#include <QEventLoop>
#include <QTimer>

namespace wadrin {
namespace {

QCoreApplication& application() {
    static int argc = 1;
    static char name[] = "app_WholeSecondTimerTest";
    static char* argv[] = {name, nullptr};
    static QCoreApplication app(argc, argv);
    return app;
}

// A wall clock the test sets; the timer still waits in real milliseconds.
struct SetClock {
    qint64 now = 0;
    WholeSecondTimer::WallClock reader() {
        return [this] { return now; };
    }
};

constexpr qint64 kSecond = 1000;
const qint64 kNoon = 1678795200LL * kSecond;  // 2023-03-14 12:00:00 UTC, a whole second

TEST(WholeSecondTimer, ArmsForJustAfterTheNextWholeSecondWhereverItStarts) {
    application();
    SetClock clock;
    WholeSecondTimer timer(clock.reader());
    struct Case {
        qint64 intoSecond;
        int armedFor;
    };
    for (const Case& c : {Case{0, 1005}, Case{4, 1001}, Case{730, 275}, Case{999, 6}}) {
        clock.now = kNoon + c.intoSecond;
        timer.start();
        EXPECT_EQ(timer.armedFor(), c.armedFor) << c.intoSecond << " ms into the second";
    }
    timer.stop();
    EXPECT_FALSE(timer.isActive());
}

// After a tick that outlasts its second the next comes just after the next whole second, not at
// once and not on the old phase. A tick may stop and restart the timer, as a posting does; a
// timer stopped in its tick stays stopped.
TEST(WholeSecondTimer, RearmsFromWhereTheTickEnded) {
    application();
    SetClock clock;
    clock.now = kNoon + 990;
    WholeSecondTimer timer(clock.reader());
    std::vector<int> armedAtTick;
    QEventLoop loop;
    QObject::connect(&timer, &WholeSecondTimer::timeout, [&] {
        armedAtTick.push_back(timer.armedFor());
        if (armedAtTick.size() == 1) {
            clock.now += 1400;  // a tick of 1.4 s
        } else if (armedAtTick.size() == 2) {
            // A posting of 0.5 s with the timer stopped, started again at its end.
            timer.stop();
            clock.now += 500;
            timer.start();
        } else {
            timer.stop();
            loop.quit();
        }
    });
    timer.start();
    QTimer::singleShot(5000, &loop, &QEventLoop::quit);
    loop.exec();
    QCoreApplication::processEvents();

    // Armed at 12:00:00.990 for 12:00:01.005; that tick ends at 12:00:02.390: 12:00:03.005;
    // the posting in the next ends at 12:00:02.890: 12:00:03.005 again.
    EXPECT_EQ(armedAtTick, (std::vector<int>{15, 615, 115}));
    EXPECT_FALSE(timer.isActive());
}

}  // namespace
}  // namespace wadrin
