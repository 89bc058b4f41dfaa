#include "app/commands/PostMissedCommand.h"

#include <chrono>
#include <thread>

#include "app/commands/CommandOutput.h"
#include "app/settings/SettingsInEffect.h"
#include "app/systemlog/SystemLog.h"
#include "base/Clock.h"
#include "db/Errors.h"
#include "posting/DatePosting.h"
#include "posting/NoWindow.h"
#include "posting/PostingLock.h"
#include "posting/PostingRecord.h"
#include "posting/PostingSystem.h"
#include "posting/PostingWindow.h"

namespace wadrin {

namespace {

using command_output::isoDate;

// The posting's record goes to the system log, and to the command's own output: what was posted
// on standard output, rollbacks and refusals on standard error.
class CommandRecord final : public PostingRecord {
  public:
    void write(Level level, const QString& line) override {
        event(level, line, PostingEvent::Note, PostingFigures{});
    }
    void event(Level level, const QString& line, PostingEvent kind,
               const PostingFigures& figures) override {
        log_.event(level, line, kind, figures);
        if (level == Level::Info) {
            command_output::out(line);
        } else {
            command_output::err(line);
            if (level == Level::Error) failureRecorded = true;
        }
    }
    bool failureRecorded = false;

  private:
    system_log::PostingLog log_{false};
};

QString cannotRollBackRefusal(const QStringList& tables) {
    return QStringLiteral(
               "the tables %1 of the hotel database cannot roll back (MyISAM or another "
               "non-transactional engine), so a failure midway could not be undone; convert them "
               "to InnoDB as the README says under \"Tables that cannot roll back\"")
        .arg(tables.join(QStringLiteral(", ")));
}

int refuse(DateTimeValue today, const QString& reason) {
    command_output::err(QStringLiteral("--post-missed: nothing posted: ") + reason);
    system_log::write(system_log::Level::Warning,
                      QStringLiteral("--post-missed: ") + record_text::refused(today, reason));
    return kPostMissedRefused;
}

// Before today's window has ended, today belongs to the poster's own trigger, and what a run of
// the safety net can still find missed is yesterday: the catch-up of a timer whose run of
// yesterday afternoon was missed while the machine was off. Nothing is written.
int judgeYesterday(PostingSystem& system, DateTimeValue today) {
    const DateTimeValue yesterday = today - 1;
    if (system.isPosted(yesterday)) {
        command_output::out(QStringLiteral("%1 is posted, and today's posting window (%2) has not "
                                           "passed yet: nothing missed")
                                .arg(isoDate(yesterday), posting_window::spanText()));
        return kPostMissedPosted;
    }
    const QString reason =
        QStringLiteral(
            "%1 was not posted, and a missed date is posted only on its own day; "
            "today's posting window (%2) has not passed yet. "
            "WadrinRate --check %1 tells what is missing")
            .arg(isoDate(yesterday), posting_window::spanText());
    return refuse(today, reason);
}

// Posts today, waiting for a posting that another session is still running (one that began
// inside the window, or whose session was lost holding the lock): at most the posting's idle
// limit and a margin, after which the server has ended a lost session. The marker then decides.
PostingOutcome postWaitingForAnother(PostingSystem& posting, DateTimeValue today) {
    constexpr auto kMargin = std::chrono::seconds(10);
    constexpr auto kPoll = std::chrono::seconds(1);
    const auto deadline = std::chrono::steady_clock::now() + kPostingIdleLimit + kMargin;
    bool said = false;
    while (true) {
        const PostingOutcome outcome = posting.postDate(today);
        if (outcome != PostingOutcome::OtherWorkstationPosting ||
            std::chrono::steady_clock::now() >= deadline)
            return outcome;
        if (!said) {
            said = true;
            command_output::out(QStringLiteral("another workstation is posting %1 now; waiting "
                                               "at most %2 s for it to end")
                                    .arg(isoDate(today))
                                    .arg((kPostingIdleLimit + kMargin).count()));
        }
        std::this_thread::sleep_for(kPoll);
    }
}

int alreadyPosted(DateTimeValue today) {
    command_output::out(QStringLiteral("%1 was already posted before this run; nothing written")
                            .arg(isoDate(today)));
    return kPostMissedPosted;
}

// Today's window has passed: posts today unless it is posted, the tables cannot roll back, or
// the posting is refused.
int postToday(PostingSystem& system, CommandRecord& record, DateTimeValue today) {
    // A posted date is no error, whoever posted it and on whatever tables.
    if (system.isPosted(today)) return alreadyPosted(today);

    system.setRecord(&record);
    const PostingDatabase& database = system.inspectDatabase();
    if (!database.canRollBack())
        return refuse(today, cannotRollBackRefusal(database.nonTransactionalTables));

    switch (postWaitingForAnother(system, today)) {
        case PostingOutcome::Posted:
            return kPostMissedPosted;
        case PostingOutcome::AlreadyPosted:
            return alreadyPosted(today);
        case PostingOutcome::OtherWorkstationPosting:
            return refuse(today, QStringLiteral("another workstation still holds the posting lock "
                                                "of %1 after waiting for it; WadrinRate --check %1 "
                                                "tells whether it posted")
                                     .arg(isoDate(today)));
        case PostingOutcome::PostedElsewhere:
            // The record said so on standard output.
            return kPostMissedPosted;
        case PostingOutcome::Refused:
            return refuse(today, posting_text::refusalMessage(system.inspectedDatabase()));
        case PostingOutcome::OutcomeUnknown:
            command_output::err(
                QStringLiteral("--post-missed: ") +
                posting_text::outcomeUnknownMessage(isoDate(today), isoDate(today)));
            return kPostMissedUnknown;
    }
    return kPostMissedFailed;
}

}  // namespace

int runPostMissed(const Clock& clock, const QString& settingsPath) {
    const DateTimeValue now = clock.now();
    const DateTimeValue today = datetime::datePart(now);
    const bool windowPassed = posting_window::isOver(datetime::timePart(now));

    CommandRecord record;
    try {
        const SettingsInEffect settings = readSettingsInEffect(settingsPath);
        NoWindow view;
        PostingSystem system(clock, view);
        system.connect(settings.connection);
        return windowPassed ? postToday(system, record, today) : judgeYesterday(system, today);
    } catch (const std::exception& e) {
        const auto notPosted = [&](const QString& why) {
            return QStringLiteral("--post-missed: %1 was not posted: %2").arg(isoDate(today), why);
        };
        command_output::err(notPosted(QString::fromUtf8(e.what())));
        // A rollback is in the record already.
        if (!record.failureRecorded)
            system_log::write(system_log::Level::Error, notPosted(loggedText(e)));
    }
    return kPostMissedFailed;
}

}  // namespace wadrin
