#pragma once

#include <QObject>
#include <QTimer>
#include <QtGlobal>
#include <functional>

namespace wadrin {

// Fires once a second, a few milliseconds after each whole second of the wall clock. Time zones
// differ from UTC by whole seconds, so these are the whole seconds of the hotel's clock too: work
// due at one of them (the posting window opens at 14:00:00) starts within milliseconds of it,
// not up to a second late as with a timer whose phase is wherever the program happened to start
// it. Still one wake-up a second; after a tick that outlasts its second the next one comes after
// the next whole second.
class WholeSecondTimer final : public QObject {
    Q_OBJECT

  public:
    // The wall clock in milliseconds since the epoch; the real one unless a test gives another.
    using WallClock = std::function<qint64()>;
    explicit WholeSecondTimer(WallClock wallClock = {});

    // Ticks from the next whole second on; a tick may stop and start the timer again.
    void start();
    void stop();
    bool isActive() const { return running_; }
    // Milliseconds from the wall clock's reading at the last arming until the tick.
    int armedFor() const { return timer_.interval(); }

  signals:
    void timeout();

  private:
    void arm();
    void fire();

    WallClock wallClock_;
    QTimer timer_;
    bool running_ = false;
};

}  // namespace wadrin
