#pragma once

#include <QByteArray>
#include <QObject>
#include <QString>
#include <QTimeZone>
#include <QTimer>
#include <chrono>
#include <optional>

#include "app/service/WakeTimer.h"
#include "app/systemlog/PostingMetrics.h"
#include "base/DateTime.h"
#include "base/RepeatedMessages.h"
#include "posting/PostingView.h"

namespace wadrin {

class HotelClock;
class PostingSystem;

// Exit code of the service when the machine has no settings file (LSB's "not configured"); the
// unit does not restart it for that.
inline constexpr int kServiceNotConfigured = 6;

// The poster without a window (--service), for systemd. The same start-up, daily trigger and
// posting as the window's, over the same posting objects; what the window would show in its
// error box goes to standard error and the system log instead, the same text at most once a
// minute with every occurrence counted. It tells systemd how it is doing (READY=1, STATUS=,
// WATCHDOG=1, RELOADING=1, STOPPING=1). Needs a QCoreApplication and no window system.
class PosterService final : public QObject, public PostingView {
    Q_OBJECT

  public:
    // The clock takes the hotel's time zone again when the settings are read again.
    PosterService(PostingSystem& posting, HotelClock& clock);
    ~PosterService() override;

    // Start-up from the machine's settings file, then a tick at each moment the daily trigger
    // has work by the hotel's clock, sleeping in between, until SIGTERM or SIGINT. A posting under
    // way when the signal comes is rolled back at its pause, or finishes where it has passed that
    // or cannot roll back. SIGHUP reads the settings files again, after the posting under way.
    // Gives the exit code.
    int run();

    // PostingView: nothing to show but the last-posting date, kept for the status.
    void setTimerEnabled(bool enabled) override;
    void setPostingColour(bool) override {}
    void setBusyCursor(bool) override {}
    void enableCloseButton() override {}
    void showClock(const QString&) override {}
    void showLastPostingDate(DateTimeValue date, const QString& text) override;
    // Handles the waiting events; once the end was asked for, a posting that can roll back
    // stops here.
    void processPendingEvents() override;

    // A posting's event: counted in the metrics, which are written at once.
    void countPosting(PostingEvent kind, const PostingFigures& figures);

  private:
    void startUp();
    // The timer fired: the tick when its moment has come, the watchdog's ping, the next wake-up.
    void wake();
    void tick();
    // Arms the timer for the trigger's next moment or the watchdog's next ping.
    void scheduleNext();
    qint64 wallMilliseconds(DateTimeValue hotelTime) const;
    void endRequested(const QString& signalName);
    void reloadRequested();
    void reloadSettings();
    // What the window would show in its error box.
    void say(const QString& message);
    void sayHeldBack();
    void watchWithWatchdog(std::chrono::microseconds interval);
    void pingWatchdog();
    void sendStatus(const QByteArray& extra = QByteArray());
    // The metrics file of the setting, written now and every hour; none for an empty path.
    void useMetricsFile(const QString& path);
    void writeMetrics();
    void readLastPostingDate();
    void followToday();

    PostingSystem& posting_;
    HotelClock& clock_;
    WakeTimer timer_;
    bool timerEnabled_ = false;
    // The wall clock's moment (milliseconds since the epoch) of the next tick.
    qint64 tickDue_ = 0;
    RepeatedMessages messages_;
    bool ending_ = false;
    QString settingsPath_;
    // A tick runs (a posting may be under way), and a reload waits for its end.
    bool ticking_ = false;
    bool reloadPending_ = false;
    QString lastPostingDate_;
    DateTimeValue lastPosted_ = -1;  // not read yet
    // The minute (counted from the clock's day 0) in which the marker was last read after the
    // posting window.
    long long markerReadMinute_ = -1;
    // What the status sent last said.
    DateTimeValue statusWindow_ = 0;
    QString statusPosting_;
    std::chrono::microseconds watchdogEvery_{0};
    std::chrono::steady_clock::time_point watchdogPinged_;
    PostingMetrics metrics_;
    std::optional<MetricsFile> metricsFile_;
    QTimer metricsTimer_;
};

// --service: the whole program as a service, for the hotel of the settings folder (--config; empty
// for the machine's files), on the clock of the hotel's zone (the machine's without one); gives
// its exit code. A folder or zone that cannot be used is said in the system log and ends it with
// kServiceNotConfigured.
int runService(int argc, char** argv, const QString& configFolder);

}  // namespace wadrin
