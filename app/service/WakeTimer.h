#pragma once

#include <QObject>
#include <QTimer>
#include <QtGlobal>
#include <functional>
#include <memory>

namespace wadrin {

// Wakes the service at the moment it next has work, and sleeps in between: a few milliseconds
// after a moment of the wall clock (the posting window opens at 14:00:00, and work due at a whole
// second starts within milliseconds of it), or after a delay (the watchdog's next ping), whichever
// comes first. Timers run on the monotonic clock, which does not follow a change of the wall
// clock (an NTP step, a resume from suspend, an administrator setting the time): where the system
// reports such a change, the timer fires at once, so that the service works its next moment out
// again and no window is missed or taken twice.
class WakeTimer final : public QObject {
    Q_OBJECT

  public:
    // The wall clock in milliseconds since the epoch; the real one unless a test gives another.
    using WallClock = std::function<qint64()>;
    explicit WakeTimer(WallClock wallClock = {});
    ~WakeTimer() override;

    // Fires just after the wall clock reads `wallMilliseconds`, or after `latestDelay`
    // milliseconds if that comes first (none when negative). A moment already passed fires at
    // once.
    void armAt(qint64 wallMilliseconds, qint64 latestDelay = -1);
    // Fires just after the next whole second of the wall clock.
    void armAtNextSecond();
    void stop();
    bool isActive() const { return timer_.isActive(); }
    // Milliseconds from arming until it fires.
    int armedFor() const { return timer_.interval(); }
    qint64 wallNow() const { return wallClock_(); }

  signals:
    void timeout();

  private:
    class WallClockChanges;

    WallClock wallClock_;
    QTimer timer_;
    std::unique_ptr<WallClockChanges> changes_;
};

}  // namespace wadrin
