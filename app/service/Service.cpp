#include "app/service/Service.h"

#include <QCoreApplication>
#include <QDateTime>
#include <algorithm>
#include <cmath>

#include "app/service/EndSignals.h"
#include "app/service/HotelClock.h"
#include "app/service/SystemdNotify.h"
#include "app/settings/ConfigFolders.h"
#include "app/settings/ConnectionSettingsFile.h"
#include "app/settings/HotelZone.h"
#include "app/settings/MetricsSetting.h"
#include "app/settings/SettingsInEffect.h"
#include "app/startup/HotelFolder.h"
#include "app/startup/StartUp.h"
#include "app/systemlog/SystemLog.h"
#include "base/Clock.h"
#include "base/Error.h"
#include "base/Regional.h"
#include "base/Version.h"
#include "posting/DailyTrigger.h"
#include "posting/DatePosting.h"
#include "posting/PostingSystem.h"

namespace wadrin {

namespace {

using system_log::Level;
using Steady = std::chrono::steady_clock;

// Seconds between SIGTERM and the forced end: a posting past its pause runs to its end, which on
// a large hotel takes longer than the window's few seconds. The unit's stop timeout is longer.
constexpr unsigned kServiceGraceSeconds = 60;

// Start-up says where it connects to; the file is known to exist.
class ServiceStartUp final : public StartUpView {
  public:
    explicit ServiceStartUp(QString settingsPath) : settingsPath_(std::move(settingsPath)) {}
    void showConnection(const QString& server, const QString& user) override {
        system_log::write(Level::Info, QStringLiteral("connecting to %1@%2, settings from %3")
                                           .arg(user, server, settingsPath_));
    }
    void reportMissingSettings() override {}

  private:
    QString settingsPath_;
};

// The postings' record in the system log, and each posting's event counted in the metrics.
class CountedRecord final : public PostingRecord {
  public:
    CountedRecord(PostingRecord& log, PosterService& service) : log_(log), service_(service) {}
    void write(Level level, const QString& line) override { log_.write(level, line); }
    void event(Level level, const QString& line, PostingEvent kind,
               const PostingFigures& figures) override {
        log_.event(level, line, kind, figures);
        if (kind != PostingEvent::Note) service_.countPosting(kind, figures);
    }

  private:
    PostingRecord& log_;
    PosterService& service_;
};

constexpr int kMetricsEveryMilliseconds = 3600 * 1000;

const QString kEndingDuringPosting =
    QStringLiteral("The service is ending: the posting under way is rolled back");

}  // namespace

PosterService::PosterService(PostingSystem& posting, HotelClock& clock)
    : posting_(posting), clock_(clock), metrics_(hotelName()) {
    posting_.setView(this);
    connect(&timer_, &WakeTimer::timeout, this, &PosterService::wake);
    metricsTimer_.setInterval(kMetricsEveryMilliseconds);
    connect(&metricsTimer_, &QTimer::timeout, this, &PosterService::writeMetrics);
}

PosterService::~PosterService() {
    posting_.setAnswerHook({});
    posting_.setView(nullptr);
}

int PosterService::run() {
    system_log::write(Level::Info,
                      QStringLiteral("service started, version %1").arg(QLatin1String(kVersion)),
                      system_log::Event::Start);
    // The service reads only the machine's settings file, never a user's.
    settingsPath_ = ConnectionSettingsFile::machinePath();
    if (!ConnectionSettingsFile(settingsPath_).exists()) {
        system_log::record(Level::Error,
                           missingSettingsFileMessage(ConnectionSettingsFile::machinePaths()) +
                               QStringLiteral("; the service reads only the machine's file"));
        return kServiceNotConfigured;
    }

    system_log::PostingLog postingLog(true);
    CountedRecord countedRecord(postingLog, *this);
    posting_.setRecord(&countedRecord);
    EndSignals endSignals(kServiceGraceSeconds, EndSignals::HangUp::Reloads);
    connect(&endSignals, &EndSignals::endRequested, this, &PosterService::endRequested);
    connect(&endSignals, &EndSignals::reloadRequested, this, &PosterService::reloadRequested);

    watchWithWatchdog(systemd::watchdogInterval());
    startUp();
    sendStatus("READY=1\n");
    // The first tick comes at the next whole second; it works out when the next one is due.
    timerEnabled_ = true;
    tickDue_ = timer_.wallNow();
    timer_.armAtNextSecond();
    const int code = QCoreApplication::exec();
    timer_.stop();
    metricsTimer_.stop();
    sayHeldBack();
    posting_.setRecord(nullptr);
    system_log::write(Level::Info, QStringLiteral("service ended"));
    return code;
}

// The same start-up as the window's, from the machine's settings file; what fails is said and the
// service goes on.
void PosterService::startUp() {
    ServiceStartUp view(settingsPath_);
    StartUp startUp(posting_, view, settingsPath_, {settingsPath_});
    try {
        startUp.run();
        // The window reads it when it is first shown; the service for its status.
        readLastPostingDate();
    } catch (const std::exception& e) {
        say(loggedText(e));
    }
    followToday();
    try {
        useMetricsFile(metricsFileSetting());
    } catch (const std::exception& e) {
        system_log::record(Level::Error,
                           QStringLiteral("%1; the service goes on without a metrics file")
                               .arg(QString::fromUtf8(e.what())));
    }
}

void PosterService::wake() {
    if (timer_.wallNow() >= tickDue_)
        tick();
    else
        pingWatchdog();
    scheduleNext();
}

// Between its moments the service sleeps: an idle day is a tick an hour, the window's ticks (and
// a tick a minute after it while the date is not posted) and the watchdog's pings. The moments are
// worked out again from the wall clock at each wake-up and whenever the clock is set, so a clock
// moved forward or back, a change of daylight saving time or a reload with another zone finds the
// right next moment.
void PosterService::scheduleNext() {
    if (!timerEnabled_ || ending_) {
        timer_.stop();
        return;
    }
    const DateTimeValue now = clock_.now();
    const DateTimeValue today = datetime::datePart(now);
    const bool todayPosted = posting_.knowsPosted(today) || lastPosted_ >= today;
    tickDue_ = wallMilliseconds(nextTickDue(now, todayPosted));
    qint64 untilPing = -1;
    if (watchdogEvery_.count() > 0) {
        const auto left = watchdogPinged_ + watchdogEvery_ - Steady::now();
        untilPing = std::max<qint64>(0, std::chrono::ceil<std::chrono::milliseconds>(left).count());
    }
    timer_.armAt(tickDue_, untilPing);
}

qint64 PosterService::wallMilliseconds(DateTimeValue hotelTime) const {
    return QDateTime(datetime::toQDate(hotelTime), datetime::toQTime(hotelTime), clock_.zone())
        .toMSecsSinceEpoch();
}

void PosterService::tick() {
    ticking_ = true;
    try {
        posting_.tick();
    } catch (const std::exception& e) {
        say(loggedText(e));
    }
    followToday();
    ticking_ = false;
    if (reloadPending_ && !ending_) reloadSettings();
    sayHeldBack();
    pingWatchdog();
    sendStatus();
}

void PosterService::endRequested(const QString& signalName) {
    if (ending_) return;
    ending_ = true;
    systemd::notify("STOPPING=1");
    system_log::write(Level::Info, QStringLiteral("%1 received, ending").arg(signalName));
    QCoreApplication::exit(0);
}

// A posting under way keeps the connection and settings it started with: the reload waits for the
// end of the tick.
void PosterService::reloadRequested() {
    reloadPending_ = true;
    if (!ticking_ && !ending_) reloadSettings();
}

// The settings files read again, as at start-up. Settings that cannot be used leave those in use
// as they are; good ones take effect on a new connection, opened at once so that a server that
// cannot be reached is said now and not first at the posting window.
void PosterService::reloadSettings() {
    reloadPending_ = false;
    systemd::notify("RELOADING=1");
    system_log::write(Level::Info, QStringLiteral("SIGHUP received, reading the settings again"));
    bool applied = false;
    try {
        // Everything is read before anything is taken: a broken setting changes nothing.
        const SettingsInEffect fresh = readUsableSettingsInEffect(settingsPath_);
        const std::optional<QTimeZone> zone = hotelTimeZone();
        const QString metricsPath = metricsFileSetting();
        ConnectionSettings settings = fresh.connection;
        settings.characterSet = posting_.connectionSettings().characterSet;
        posting_.disconnect();
        posting_.configure(settings);
        // The next tick judges the window by the hotel's clock in its new zone.
        clock_.setZone(zone);
        applied = true;
        scheduleNext();
        system_log::write(
            Level::Info,
            QStringLiteral("settings read again: %1@%2, port %3, database %4, "
                           "time zone %5, settings from %6")
                .arg(settings.userName, settings.server)
                .arg(settings.port)
                .arg(settings.database, QString::fromUtf8(clock_.zone().id()), settingsPath_));
        useMetricsFile(metricsPath);
    } catch (const std::exception& e) {
        system_log::record(Level::Error,
                           QStringLiteral("The settings were not read again; the service goes on "
                                          "with those it has: %1")
                               .arg(QString::fromUtf8(e.what())));
    }
    if (applied) {
        try {
            posting_.connect();
            readLastPostingDate();
        } catch (const std::exception& e) {
            say(loggedText(e));
        }
    }
    sendStatus("READY=1\n");
}

void PosterService::readLastPostingDate() {
    const DateTimeValue date = posting_.lastPostingDate();
    showLastPostingDate(date, RegionalSettings::system().shortDate(date));
}

// The hotel's today in the metrics (a new day starts unposted), and, from the end of the posting
// window until today is posted, the marker read again each minute: a date posted by another
// workstation or by the safety net reaches the status and the metrics within a minute, and a
// missed posting shows as one. Not while the end was asked for.
void PosterService::followToday() {
    if (ending_) return;
    const DateTimeValue now = clock_.now();
    const DateTimeValue today = datetime::datePart(now);
    const QDateTime windowEnd(datetime::toQDate(today), datetime::toQTime(posting_window::closes()),
                              clock_.zone());
    if (metrics_.knowToday(today, windowEnd.toSecsSinceEpoch())) writeMetrics();
    if (!posting_window::isOver(datetime::timePart(now)) || lastPosted_ >= today) return;
    const auto minute = static_cast<long long>(std::floor(now * 24 * 60));
    if (minute == markerReadMinute_) return;
    markerReadMinute_ = minute;
    try {
        readLastPostingDate();
    } catch (const std::exception& e) {
        say(loggedText(e));
    }
}

void PosterService::countPosting(PostingEvent kind, const PostingFigures& figures) {
    metrics_.count(kind, figures, QDateTime::currentSecsSinceEpoch());
    writeMetrics();
}

void PosterService::useMetricsFile(const QString& path) {
    if (path.isEmpty()) {
        metricsFile_.reset();
        metricsTimer_.stop();
        return;
    }
    if (!metricsFile_ || metricsFile_->path() != path) metricsFile_.emplace(path);
    metricsTimer_.start();
    writeMetrics();
}

void PosterService::writeMetrics() {
    if (metricsFile_) metricsFile_->write(metrics_);
}

void PosterService::setTimerEnabled(bool enabled) {
    timerEnabled_ = enabled;
    if (enabled && !ending_)
        scheduleNext();
    else
        timer_.stop();
}

// Read at start, after each posting run, once an hour, and each minute after the window while
// today is not posted: a date posted by another workstation, or committed by a posting whose
// outcome was unknown, reaches the status and the metrics here.
void PosterService::showLastPostingDate(DateTimeValue date, const QString& text) {
    lastPostingDate_ = text;
    lastPosted_ = date;
    if (metrics_.knowLastPostedDate(date)) writeMetrics();
}

void PosterService::processPendingEvents() {
    pingWatchdog();
    QCoreApplication::processEvents();
    // Stopping a posting is safe only where its rows roll back; elsewhere it runs to its end.
    if (ending_ && posting_.canRollBack()) throw Error(kEndingDuringPosting);
}

void PosterService::say(const QString& message) {
    const QString text = errorBoxText(message);
    const RepeatedMessages::Verdict verdict = messages_.shouldSay(text, Steady::now());
    if (!verdict) return;
    system_log::record(Level::Error,
                       verdict.heldBack > 0
                           ? QStringLiteral("%1 (%2 more times since it was last said)")
                                 .arg(text)
                                 .arg(verdict.heldBack)
                           : text);
}

// A message that was repeated within its quiet minute and then stopped: how often, once.
void PosterService::sayHeldBack() {
    for (const auto& [text, count] : messages_.takeHeldBack(Steady::now()))
        system_log::record(
            Level::Error,
            QStringLiteral("%1 (%2 more times since it was last said)").arg(text).arg(count));
}

// The service pings once a quarter of the watchdog interval has passed since the last ping: from
// the idle tick, and while it works from every answer of the database and every pause of a
// posting, so a posting whose statements flow over a slow link is never taken for a hung one.
// No single wait for the database outlasts a third of the interval: a server that stops
// answering ends the posting as a lost connection does (rolled back; the next tick tries again)
// well before systemd would restart the service.
void PosterService::watchWithWatchdog(std::chrono::microseconds interval) {
    watchdogEvery_ = interval / 4;
    watchdogPinged_ = Steady::now();
    if (interval.count() == 0) return;
    posting_.setWaitLimit(std::max(std::chrono::seconds(1),
                                   std::chrono::duration_cast<std::chrono::seconds>(interval / 3)));
    posting_.setAnswerHook([this] { pingWatchdog(); });
}

void PosterService::pingWatchdog() {
    if (watchdogEvery_.count() == 0) return;
    const Steady::time_point now = Steady::now();
    if (now - watchdogPinged_ < watchdogEvery_) return;
    watchdogPinged_ = now;
    systemd::notify("WATCHDOG=1");
}

// The status that systemctl shows: the last posting and the next posting window. Sent when it
// changes, with extra state lines (READY=1) when given.
void PosterService::sendStatus(const QByteArray& extra) {
    const DateTimeValue now = clock_.now();
    const DateTimeValue nextWindow =
        datetime::datePart(now) + (posting_window::isOver(datetime::timePart(now)) ? 1 : 0);
    if (extra.isEmpty() && nextWindow == statusWindow_ && lastPostingDate_ == statusPosting_)
        return;
    statusWindow_ = nextWindow;
    statusPosting_ = lastPostingDate_;
    const RegionalSettings& regional = RegionalSettings::system();
    // An empty DailyRate reads as the date-time value 0, 30 December 1899, which no posting has.
    const QString lastPosting = lastPostingDate_.isEmpty()
                                    ? QStringLiteral("Last posting not read yet")
                                : lastPostingDate_ == regional.shortDate(0)
                                    ? QStringLiteral("No posting yet")
                                    : QStringLiteral("Last posting ") + lastPostingDate_;
    const QString status = QStringLiteral("%1; next posting window %2 %3-%4")
                               .arg(lastPosting, regional.shortDate(nextWindow),
                                    posting_window::opensText(), posting_window::closesText());
    systemd::notify(extra + "STATUS=" + status.toUtf8());
}

int runService(int argc, char** argv, const QString& configFolder) {
    std::optional<QTimeZone> zone;
    const QString startError = prepareHotel(configFolder, zone);
    if (!startError.isEmpty()) {
        system_log::record(Level::Error, startError);
        return kServiceNotConfigured;
    }
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("WadrinRate"));
    HotelClock clock(zone);
    PostingSystem posting(clock);
    PosterService service(posting, clock);
    return service.run();
}

}  // namespace wadrin
