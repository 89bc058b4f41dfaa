#include "app/commands/PostMissedCommand.h"

#include "app/commands/CommandOutput.h"
#include "app/commands/NoWindow.h"
#include "app/settings/SettingsInEffect.h"
#include "app/systemlog/SystemLog.h"
#include "base/Clock.h"
#include "posting/DailyTrigger.h"
#include "posting/DatePosting.h"
#include "posting/PostingRecord.h"
#include "posting/PostingSystem.h"

namespace wadrin {

namespace {

using command_output::isoDate;

// The posting's record goes to the system log, and to the command's own output: what was posted
// on standard output, rollbacks and refusals on standard error.
class CommandRecord final : public PostingRecord {
  public:
    void write(Level level, const QString& line) override {
        log_.write(level, line);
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

}  // namespace

int runPostMissed(const Clock& clock, const QString& settingsPath) {
    const DateTimeValue now = clock.now();
    const DateTimeValue today = datetime::datePart(now);
    // Until the window has passed, today belongs to the poster's own trigger.
    if (!isAfterPostingWindow(datetime::timePart(now)))
        return refuse(today, QStringLiteral("today's posting window (14:00:00 to 14:05:00) has "
                                            "not passed yet; until it has, the poster posts "
                                            "today itself"));

    CommandRecord record;
    try {
        const SettingsInEffect settings = readSettingsInEffect(settingsPath);
        NoWindow view;
        PostingSystem system(clock, view);
        system.session().MyConnection1.configure(settings.connection);
        system.session().MyConnection1.open();
        DatePosting& posting = system.trigger().posting();
        posting.setRecord(&record);

        const PostingDatabase& database = posting.inspectDatabase();
        if (!database.canRollBack())
            return refuse(today, cannotRollBackRefusal(database.nonTransactionalTables));

        switch (posting.postDate(today)) {
            case PostingOutcome::Posted:
                return kPostMissedPosted;
            case PostingOutcome::AlreadyPosted:
                command_output::out(QStringLiteral("%1 was already posted before this run; "
                                                   "nothing written")
                                        .arg(isoDate(today)));
                return kPostMissedPosted;
            case PostingOutcome::OtherWorkstationPosting:
                return refuse(
                    today,
                    QStringLiteral("another workstation is posting %1 now").arg(isoDate(today)));
            case PostingOutcome::PostedElsewhere:
                // The record said so on standard output.
                return kPostMissedPosted;
            case PostingOutcome::Refused:
                return refuse(today, posting_text::refusalMessage(posting.inspectedDatabase()));
            case PostingOutcome::OutcomeUnknown:
                command_output::err(
                    QStringLiteral("--post-missed: ") +
                    posting_text::outcomeUnknownMessage(isoDate(today), isoDate(today)));
                return kPostMissedUnknown;
        }
    } catch (const std::exception& e) {
        const QString message = QStringLiteral("--post-missed: %1 was not posted: %2")
                                    .arg(isoDate(today), QString::fromUtf8(e.what()));
        command_output::err(message);
        // A rollback is in the record already.
        if (!record.failureRecorded) system_log::write(system_log::Level::Error, message);
    }
    return kPostMissedFailed;
}

}  // namespace wadrin
