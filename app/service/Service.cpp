#include "app/service/Service.h"

#include <QCoreApplication>

#include "app/service/EndSignals.h"
#include "app/service/SystemdNotify.h"
#include "app/settings/ConnectionSettingsFile.h"
#include "app/settings/SettingsInEffect.h"
#include "app/startup/StartUp.h"
#include "app/systemlog/SystemLog.h"
#include "base/Clock.h"
#include "base/Regional.h"
#include "db/Errors.h"
#include "posting/DailyTrigger.h"
#include "posting/DatePosting.h"
#include "posting/LastPostingDate.h"
#include "posting/PostingSystem.h"
#include "ui/Version.h"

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

const QString kEndingDuringPosting =
    QStringLiteral("The service is ending: the posting under way is rolled back");

}  // namespace

PosterService::PosterService(PostingSystem& posting, const Clock& clock)
    : posting_(posting), clock_(clock) {
    posting_.setView(this);
    timer_.setInterval(1000);
    connect(&timer_, &QTimer::timeout, this, &PosterService::tick);
}

PosterService::~PosterService() {
    posting_.setView(nullptr);
}

int PosterService::run() {
    system_log::write(Level::Info,
                      QStringLiteral("service started, version %1").arg(QLatin1String(kVersion)));
    // The service reads only the machine's settings file, never a user's.
    const QString settingsPath = ConnectionSettingsFile::machinePath();
    if (!ConnectionSettingsFile(settingsPath).exists()) {
        system_log::record(Level::Error,
                           missingSettingsFileMessage(ConnectionSettingsFile::machinePaths()) +
                               QStringLiteral("; the service reads only the machine's file"));
        return kServiceNotConfigured;
    }

    system_log::PostingLog postingLog(true);
    posting_.trigger().posting().setRecord(&postingLog);
    EndSignals endSignals(kServiceGraceSeconds);
    connect(&endSignals, &EndSignals::endRequested, this, &PosterService::endRequested);

    ServiceStartUp view(settingsPath);
    StartUp startUp(posting_, view, settingsPath, {settingsPath});
    try {
        startUp.FormCreate();
        // The window reads it when it is first shown; the service for its status.
        showLastPostingDate(
            RegionalSettings::system().shortDate(readLastPostingDate(posting_.session())));
    } catch (const std::exception& e) {
        say(QString::fromUtf8(e.what()));
    }

    watchdogEvery_ = systemd::watchdogPingInterval();
    watchdogPinged_ = Steady::now();
    sendStatus("READY=1\n");
    timer_.start();
    const int code = QCoreApplication::exec();
    timer_.stop();
    sayHeldBack();
    posting_.trigger().posting().setRecord(nullptr);
    system_log::write(Level::Info, QStringLiteral("service ended"));
    return code;
}

void PosterService::tick() {
    try {
        posting_.trigger().Timer1Timer();
    } catch (const std::exception& e) {
        say(QString::fromUtf8(e.what()));
    }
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

void PosterService::setTimerEnabled(bool enabled) {
    if (enabled && !ending_)
        timer_.start();
    else
        timer_.stop();
}

void PosterService::showLastPostingDate(const QString& text) {
    lastPostingDate_ = text;
}

void PosterService::processPendingEvents() {
    QCoreApplication::processEvents();
    // Stopping a posting is safe only where its rows roll back; elsewhere it runs to its end.
    if (ending_ && posting_.trigger().posting().inspectedDatabase().canRollBack())
        throw Error(kEndingDuringPosting);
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
        datetime::datePart(now) + (isAfterPostingWindow(datetime::timePart(now)) ? 1 : 0);
    if (extra.isEmpty() && nextWindow == statusWindow_ && lastPostingDate_ == statusPosting_)
        return;
    statusWindow_ = nextWindow;
    statusPosting_ = lastPostingDate_;
    const QString status =
        QStringLiteral("Last posting %1; next posting window %2 14:00:00-14:05:00")
            .arg(lastPostingDate_.isEmpty() ? QStringLiteral("not read yet") : lastPostingDate_,
                 RegionalSettings::system().shortDate(nextWindow));
    systemd::notify(extra + "STATUS=" + status.toUtf8());
}

int runService(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("WadrinRate"));
    SystemClock clock;
    PostingSystem posting(clock);
    PosterService service(posting, clock);
    return service.run();
}

}  // namespace wadrin
