#include "app/service/WholeSecondTimer.h"

#include <QDateTime>

namespace wadrin {

namespace {

// How long after the whole second a tick comes: enough that a timer firing a little early by
// the wall clock (timers run on the monotonic clock, which the wall clock may drift from) still
// finds the new second.
constexpr int kAfterWholeSecond = 5;

}  // namespace

WholeSecondTimer::WholeSecondTimer(WallClock wallClock)
    : wallClock_(wallClock ? std::move(wallClock) : &QDateTime::currentMSecsSinceEpoch) {
    timer_.setSingleShot(true);
    // A coarse timer may fire up to 5 % of its interval late, 50 ms a second.
    timer_.setTimerType(Qt::PreciseTimer);
    connect(&timer_, &QTimer::timeout, this, &WholeSecondTimer::fire);
}

void WholeSecondTimer::start() {
    running_ = true;
    arm();
}

void WholeSecondTimer::stop() {
    running_ = false;
    timer_.stop();
}

void WholeSecondTimer::arm() {
    const qint64 intoSecond = ((wallClock_() % 1000) + 1000) % 1000;
    timer_.start(static_cast<int>(1000 - intoSecond) + kAfterWholeSecond);
}

void WholeSecondTimer::fire() {
    emit timeout();
    if (running_) arm();
}

}  // namespace wadrin
