#include "posting/DatePosting.h"

#include <QElapsedTimer>
#include <chrono>
#include <exception>

#include "base/Clock.h"
#include "db/Errors.h"
#include "db/Session.h"
#include "db/Transaction.h"
#include "posting/DailyRateMarker.h"
#include "posting/HotelTables.h"
#include "posting/PostingLock.h"
#include "posting/PostingReadiness.h"
#include "posting/PostingRecord.h"
#include "posting/PostingRun.h"
#include "trace/OperationTrace.h"

namespace wadrin {

namespace {

constexpr unsigned kDuplicateKey = 1062;  // ER_DUP_ENTRY
constexpr unsigned kDeadlock = 1213;      // ER_LOCK_DEADLOCK, also a cluster certification failure

}  // namespace

DatePosting::DatePosting(Session& session, const Clock& clock, OperationTrace& trace,
                         PostingRun& run)
    : session_(session), clock_(clock), trace_(trace), run_(run) {}

PostingOutcome DatePosting::postDate(DateTimeValue date) {
    // Once the date is posted each attempt costs this one test; only an unposted date goes on.
    if (daily_rate_marker::exists(session_, date)) return PostingOutcome::AlreadyPosted;

    const PostingDatabase database = inspectDatabase();
    if (!database.mayPost()) {
        // Recorded once per date, not on every tick of the window.
        if (record_ && refusedDate_ != date) {
            refusedDate_ = date;
            record_->event(PostingRecord::Level::Error,
                           record_text::refused(date, posting_text::refusalMessage(database)),
                           PostingEvent::Refused, PostingFigures::ofDate(date));
        }
        return PostingOutcome::Refused;
    }

    PostingLock lock(session_);
    // A cluster node that refuses named locks posts without one: there the guard decides.
    if (lock.tryAcquire(database.clusterNode) == PostingLock::Result::TakenElsewhere)
        return PostingOutcome::OtherWorkstationPosting;
    return postRecorded(date, database);
}

// The posting under the lock, and its record: a retry after a rollback, the posting with what it
// charged and how long it took, or the rollback.
PostingOutcome DatePosting::postRecorded(DateTimeValue date, const PostingDatabase& database) {
    attempts_ = attemptedDate_ == date ? attempts_ + 1 : 1;
    attemptedDate_ = date;
    if (!record_)
        return database.canRollBack() ? postInTransaction(date, database)
                                      : postWithoutTransaction(date);

    if (attempts_ > 1)
        record_->write(PostingRecord::Level::Warning, record_text::retrying(date, attempts_));
    QElapsedTimer elapsed;
    elapsed.start();
    const auto recordFailure = [&](const QString& error) {
        if (database.canRollBack())
            record_->event(PostingRecord::Level::Error, record_text::rolledBack(date, error),
                           PostingEvent::RolledBack, PostingFigures::ofDate(date));
        else
            record_->event(PostingRecord::Level::Error,
                           record_text::failedWithoutRollback(date, error), PostingEvent::Failed,
                           PostingFigures::ofDate(date));
    };
    try {
        const PostingOutcome outcome = database.canRollBack() ? postInTransaction(date, database)
                                                              : postWithoutTransaction(date);
        if (outcome == PostingOutcome::Posted) {
            const ChargeTally& tally = run_.chargeTally();
            const double seconds = elapsed.elapsed() / 1000.0;
            record_->event(PostingRecord::Level::Info, record_text::posted(date, tally, seconds),
                           PostingEvent::Posted,
                           PostingFigures{.date = date,
                                          .rooms = tally.roomsCharged,
                                          .invoiceTotal = tally.invoiceTotal,
                                          .seconds = seconds});
        } else if (outcome == PostingOutcome::PostedElsewhere)
            record_->write(PostingRecord::Level::Info, record_text::postedElsewhere(date));
        return outcome;
    } catch (const std::exception& e) {
        recordFailure(loggedText(e));
        throw;
    } catch (...) {
        recordFailure(QStringLiteral("Unknown error"));
        throw;
    }
}

PostingOutcome DatePosting::postInTransaction(DateTimeValue date, const PostingDatabase& database) {
    Transaction transaction(session_.connection);
    bool markerWritten = false;
    bool commitSent = false;
    try {
        // Under the lock and in the transaction's snapshot: a workstation that posted the date
        // meanwhile committed before it let the lock go.
        if (daily_rate_marker::exists(session_, date)) return PostingOutcome::AlreadyPosted;
        daily_rate_marker::write(session_, date, clock_.time());
        markerWritten = true;
        trace_.recordStep(trace_text::kPostingStartAction, trace_text::kPostingStartDetail,
                          trace_text::kNoRoom);
        run_.chargeRooms(date, [&] {
            commitSent = true;
            transaction.commit();
        });
    } catch (const std::exception& e) {
        // What fails once the server confirmed the commit (the run's refresh of the window)
        // takes nothing back: the date is posted.
        if (transaction.committed()) {
            note(PostingRecord::Level::Warning,
                 record_text::failedAfterCommit(date, loggedText(e)));
            return PostingOutcome::Posted;
        }
        transaction.rollback();
        const auto* error = dynamic_cast<const DatabaseError*>(&e);
        if (!error) throw;

        // The connection lost during the commit: the server may have committed or not. The
        // marker tells, read on a new connection once the old session has ended.
        if (commitSent && isConnectionLost(error->code())) {
            bool committed = false;
            try {
                committed = daily_rate_marker::committed(session_, date, database.clusterNode);
            } catch (const DatabaseError& settling) {
                if (record_)
                    record_->event(
                        PostingRecord::Level::Error,
                        record_text::outcomeUnknown(date, loggedText(e), loggedText(settling)),
                        PostingEvent::OutcomeUnknown, PostingFigures::ofDate(date));
                return PostingOutcome::OutcomeUnknown;
            }
            if (!committed) throw;
            note(PostingRecord::Level::Warning, record_text::committedDespiteLoss(date));
            return PostingOutcome::Posted;
        }

        // Under the guard, the second posting of a date fails on the marker's unique key, or,
        // on a cluster, is aborted by the first one's commit (a certification failure, reported
        // as a deadlock) at whatever statement it is running, the commit included. An ordinary
        // deadlock looks the same, so the committed marker decides.
        const bool mayHaveLostTheRace =
            (error->code() == kDuplicateKey && !markerWritten) || error->code() == kDeadlock;
        if (database.guarded && mayHaveLostTheRace && postedByAnother(date, database))
            return PostingOutcome::PostedElsewhere;
        throw;
    }
    return PostingOutcome::Posted;
}

// Whether another posting's marker is committed, after this one rolled back. A failed read
// counts as no: the attempt failed either way and the date is tried again.
bool DatePosting::postedByAnother(DateTimeValue date, const PostingDatabase& database) {
    try {
        return daily_rate_marker::committed(session_, date, database.clusterNode);
    } catch (const DatabaseError&) {
        return false;
    }
}

void DatePosting::note(PostingRecord::Level level, const QString& line) {
    if (record_) record_->write(level, line);
}

PostingOutcome DatePosting::postWithoutTransaction(DateTimeValue date) {
    if (daily_rate_marker::exists(session_, date)) return PostingOutcome::AlreadyPosted;
    daily_rate_marker::write(session_, date, clock_.time());
    trace_.recordStep(trace_text::kPostingStartAction, trace_text::kPostingStartDetail,
                      trace_text::kNoRoom);
    run_.chargeRooms(date);
    return PostingOutcome::Posted;
}

const PostingDatabase& DatePosting::inspectDatabase() {
    Connection& connection = session_.connection;
    if (inspectedGeneration_ != 0 && connection.isOpen() &&
        inspectedGeneration_ == connection.generation() && database_.mayPost())
        return database_;

    PostingDatabase found;
    found.namesIgnoreCase = readServerFacts(session_).namesIgnoreCase();
    Statement& q = session_.lookups;
    q.reset(u"reading the posting marker's unique key",
            {u"SELECT INDEX_NAME AS IndexName", u"FROM information_schema.STATISTICS",
             u"WHERE TABLE_SCHEMA = DATABASE() AND TABLE_NAME = 'DailyRate' AND NON_UNIQUE = 0",
             u"GROUP BY INDEX_NAME", u"HAVING COUNT(*) = 1 AND MAX(COLUMN_NAME) = 'XDate'"});
    found.guarded = q.anyRow();

    q.reset(u"reading the engines of the posted tables",
            {u"SELECT t.TABLE_NAME AS TableName",
             u"FROM information_schema.TABLES t LEFT JOIN information_schema.ENGINES e ON "
             u"e.ENGINE = t.ENGINE",
             u"WHERE t.TABLE_SCHEMA = DATABASE() AND t.TABLE_TYPE = 'BASE TABLE'",
             u"AND (e.TRANSACTIONS IS NULL OR e.TRANSACTIONS <> 'YES')"});
    q.open();
    // Every table of the database that cannot roll back; those the posting writes are picked
    // here, with no regard to letter case, as the server resolves their names.
    QStringList foundNames;
    for (; !q.atEnd(); q.next()) foundNames << q.field("TableName").asString();
    q.close();
    for (const QString& table : hotel_tables::kPosted)
        if (foundNames.contains(table, Qt::CaseInsensitive)) found.nonTransactionalTables << table;

    found.clusterNode = connection.isClusterNode();
    found.packetLimit = connection.packetLimit();
    database_ = found;
    inspectedGeneration_ = connection.generation();
    return database_;
}

namespace posting_text {

QString refusalMessage(const PostingDatabase& database) {
    if (!database.namesIgnoreCase)
        return QStringLiteral(
            "Nothing was posted: the database server compares table names with regard to letter "
            "case (lower_case_table_names = 0), and the poster, like the front-office programs, "
            "needs it to ignore letter case. An administrator sets lower_case_table_names = 1 in "
            "the server's configuration; see the README.");
    if (!database.packetTakesARow())
        return QStringLiteral(
                   "Nothing was posted: the database server takes statements of at most %1 bytes "
                   "(max_allowed_packet = %1), too small for even one row of the posting, which "
                   "needs %2 bytes at least. An administrator raises max_allowed_packet in the "
                   "server's configuration (MariaDB's default is 16M); see the README.")
            .arg(database.packetLimit)
            .arg(PostingDatabase::kLeastPacket);
    if (!database.guarded)
        return QStringLiteral(
            "Nothing was posted: the hotel database is on a Galera cluster without the cluster "
            "guard, where two workstations could post the same date twice. An administrator runs "
            "sql/cluster-guard.sql (installed as /usr/share/wadrin-rate/cluster-guard.sql) once "
            "on the hotel database; see the README.");
    return QStringLiteral(
               "Nothing was posted: the hotel database is on a Galera cluster, and the tables %1 "
               "cannot roll back, so the cluster guard (sql/cluster-guard.sql) cannot keep a date "
               "from being posted twice. An administrator converts them to InnoDB; see the "
               "README.")
        .arg(database.nonTransactionalTables.join(QStringLiteral(", ")));
}

QString cannotRollBackWarning(const QStringList& tables) {
    return QStringLiteral(
               "The tables %1 of the hotel database cannot roll back (MyISAM or another "
               "non-transactional engine): a posting interrupted midway cannot be undone on this "
               "database, and the rooms after the interruption stay unposted for that date.")
        .arg(tables.join(QStringLiteral(", ")));
}

QString outcomeUnknownMessage(const QString& date, const QString& isoDate) {
    return QStringLiteral(
               "The connection to the database was lost while the posting of %1 was being "
               "committed, and the database cannot be asked whether it was: outcome unknown. Run "
               "WadrinRate --check %2 to see whether the date is posted.")
        .arg(date, isoDate);
}

QString postedElsewhereNote(const QString& date) {
    return QStringLiteral(
               "Wadrin Rate [posting]: another workstation posted %1 at the same moment; this "
               "one rolled back and posted nothing")
        .arg(date);
}

}  // namespace posting_text

}  // namespace wadrin
