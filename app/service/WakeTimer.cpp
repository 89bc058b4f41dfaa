#include "app/service/WakeTimer.h"

#include <QDateTime>
#include <QSocketNotifier>
#include <algorithm>
#include <limits>

#ifdef Q_OS_LINUX
#include <sys/timerfd.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <ctime>
#endif

namespace wadrin {

namespace {

// How long after the moment it fires: enough that a timer firing a little early by the wall
// clock (timers run on the monotonic clock, which the wall clock may drift from) still finds the
// moment passed.
constexpr qint64 kAfterMoment = 5;
constexpr qint64 kSecond = 1000;
// QTimer takes an int of milliseconds; a sleep of more than a few weeks is cut there and armed
// again when it ends.
constexpr qint64 kLongestSleep = std::numeric_limits<int>::max();

}  // namespace

// Tells when the wall clock was set. On Linux a timer of the wall clock, armed for a moment
// years ahead with TFD_TIMER_CANCEL_ON_SET, is cancelled by the kernel whenever the clock jumps
// (settimeofday, an NTP step, the resume from a suspend); its descriptor then turns readable.
// Elsewhere it never reports: the service's next wake-up works the moment out anew anyway.
class WakeTimer::WallClockChanges {
  public:
    explicit WallClockChanges(std::function<void()> changed) {
#ifdef Q_OS_LINUX
        fd_ = ::timerfd_create(CLOCK_REALTIME, TFD_NONBLOCK | TFD_CLOEXEC);
        if (fd_ < 0 || !arm()) return;
        notifier_ = std::make_unique<QSocketNotifier>(fd_, QSocketNotifier::Read);
        QObject::connect(notifier_.get(), &QSocketNotifier::activated, [this, changed] {
            std::uint64_t expirations = 0;
            const ssize_t n = ::read(fd_, &expirations, sizeof expirations);
            // Cancelled: the clock was set. The timer has to be armed again to hear the next one.
            if (n < 0 && errno == ECANCELED) {
                arm();
                changed();
            } else if (n > 0) {
                arm();
            }
        });
#else
        Q_UNUSED(changed);
#endif
    }
    ~WallClockChanges() {
#ifdef Q_OS_LINUX
        notifier_.reset();
        if (fd_ >= 0) ::close(fd_);
#endif
    }
    WallClockChanges(const WallClockChanges&) = delete;
    WallClockChanges& operator=(const WallClockChanges&) = delete;

  private:
#ifdef Q_OS_LINUX
    bool arm() {
        timespec now{};
        ::clock_gettime(CLOCK_REALTIME, &now);
        itimerspec yearsAhead{};
        yearsAhead.it_value.tv_sec = now.tv_sec + 10LL * 365 * 24 * 3600;
        return ::timerfd_settime(fd_, TFD_TIMER_ABSTIME | TFD_TIMER_CANCEL_ON_SET, &yearsAhead,
                                 nullptr) == 0;
    }
    int fd_ = -1;
    std::unique_ptr<QSocketNotifier> notifier_;
#endif
};

WakeTimer::WakeTimer(WallClock wallClock)
    : wallClock_(wallClock ? std::move(wallClock) : &QDateTime::currentMSecsSinceEpoch) {
    timer_.setSingleShot(true);
    // A coarse timer may fire up to 5 % of its interval late: three minutes on an hour's sleep.
    timer_.setTimerType(Qt::PreciseTimer);
    connect(&timer_, &QTimer::timeout, this, &WakeTimer::timeout);
    changes_ = std::make_unique<WallClockChanges>([this] {
        if (timer_.isActive()) {
            timer_.stop();
            emit timeout();
        }
    });
}

WakeTimer::~WakeTimer() = default;

void WakeTimer::armAt(qint64 wallMilliseconds, qint64 latestDelay) {
    qint64 delay = std::max<qint64>(0, wallMilliseconds - wallClock_() + kAfterMoment);
    if (latestDelay >= 0) delay = std::min(delay, latestDelay);
    timer_.start(static_cast<int>(std::min(delay, kLongestSleep)));
}

void WakeTimer::armAtNextSecond() {
    const qint64 now = wallClock_();
    armAt(now - ((now % kSecond) + kSecond) % kSecond + kSecond);
}

void WakeTimer::stop() {
    timer_.stop();
}

}  // namespace wadrin
