#pragma once

#include <QString>
#include <QStringList>

#include "base/DateTime.h"
#include "posting/PostingRecord.h"

namespace wadrin {

class Clock;
class OperationTrace;
class PostingRun;
class Session;

// What the hotel database offers the posting of a date; read once per connection.
struct PostingDatabase {
    // The server resolves table names without regard to letter case (lower_case_table_names is
    // 1 or 2), as the statements, which spell the hotel's table names as the front office does,
    // need. Where it does not, they fail on a table "that does not exist".
    bool namesIgnoreCase = true;
    // The server is a node of a Galera cluster, where the posting lock of one node does not
    // keep out a workstation connected to another node.
    bool clusterNode = false;
    // The cluster guard (sql/cluster-guard.sql) is in place: DailyRate holds at most one row
    // per date, so two postings of one date conflict in the database itself.
    bool guarded = false;
    // Those of the posted tables (hotel_tables::kPosted) whose engine cannot roll back
    // (MyISAM and the like), in that order.
    QStringList nonTransactionalTables;
    // The largest statement the server takes (max_allowed_packet), in bytes.
    unsigned long packetLimit = kLeastPacket;

    // The least max_allowed_packet that takes every statement of the posting with one row of
    // values: its texts are under 300 bytes, its widest row (a trace row with a computer name
    // of 64 characters, an invoice line with an eleven-digit room number) under 300 bytes as
    // sent, and an execution fills at most three quarters of a packet. MariaDB and MySQL take no
    // setting below 1 KB, so this refuses nothing today: it keeps a posting whose rows grow from
    // failing midway on every attempt.
    static constexpr unsigned long kLeastPacket = 512;

    bool canRollBack() const { return nonTransactionalTables.isEmpty(); }
    // A cluster node posts only under the guard, on tables that roll back.
    bool clusterAllowsPosting() const { return !clusterNode || (guarded && canRollBack()); }
    bool packetTakesARow() const { return packetLimit >= kLeastPacket; }
    bool mayPost() const { return namesIgnoreCase && packetTakesARow() && clusterAllowsPosting(); }
};

// What one attempt to post a date came to.
enum class PostingOutcome {
    Posted,                   // every row of the date is committed
    AlreadyPosted,            // the date has its marker: nothing to do
    OtherWorkstationPosting,  // another workstation holds the posting lock: try again later
    PostedElsewhere,          // another workstation posted the date at the same moment; this
                              // attempt was rolled back and wrote nothing
    Refused,                  // nothing posted: the server compares table names with regard
                              // to letter case, takes too small statements for one row, or is
                              // a cluster node without the guard or with tables that cannot
                              // roll back (refusalMessage)
    OutcomeUnknown,           // the connection was lost during the commit and the marker could
                              // not be read afterwards: whether the date is posted is not known
};

// Posts one date exactly once, under the posting lock and in one transaction: the marker test and
// insert, the posting-start trace row and the posting run. Either every row of the date is
// committed, or after any error the transaction is rolled back, the error passed on and the date
// left unposted for the next attempt; on tables that cannot roll back the rows written so far and
// the marker stay, so the date is not posted again.
//
// What it reports is settled, never guessed: a commit the server confirmed is posted; a
// connection lost during the commit is settled by reading the marker on a new connection
// (OutcomeUnknown when that fails too); a rollback counts as PostedElsewhere only when the other
// posting's marker is committed.
class DatePosting {
  public:
    DatePosting(Session& session, const Clock& clock, OperationTrace& trace, PostingRun& run);

    // Posts the date now unless it has its marker. Raises the error that ended a posting after
    // undoing it; every other end is an outcome.
    PostingOutcome postDate(DateTimeValue date);

    // What the database of the current connection offers; read again whenever the connection
    // has been opened anew since, and on every call while it refuses the posting, so that a
    // guard an administrator adds meanwhile counts at once. Opens a closed connection.
    const PostingDatabase& inspectDatabase();
    // What the last inspection found, without asking the server (nothing before the first).
    const PostingDatabase& inspectedDatabase() const { return database_; }

    // Where every posting, retry, rollback and refusal is also recorded (the program's system
    // log); none by default.
    void setRecord(PostingRecord* record) { record_ = record; }

  private:
    PostingOutcome postInTransaction(DateTimeValue date, const PostingDatabase& database);
    PostingOutcome postWithoutTransaction(DateTimeValue date);
    PostingOutcome postRecorded(DateTimeValue date, const PostingDatabase& database);
    bool postedByAnother(DateTimeValue date, const PostingDatabase& database);
    void note(PostingRecord::Level level, const QString& line);

    Session& session_;
    const Clock& clock_;
    OperationTrace& trace_;
    PostingRun& run_;
    PostingDatabase database_;
    unsigned long inspectedGeneration_ = 0;
    PostingRecord* record_ = nullptr;
    DateTimeValue attemptedDate_ = 0;  // the date of the last attempt under the lock
    int attempts_ = 0;                 // attempts at that date, one more after each rollback
    DateTimeValue refusedDate_ = 0;    // the last date whose refusal was recorded
};

namespace posting_text {
// The refusal on a cluster where the posting cannot be guarded: names what an administrator does.
QString refusalMessage(const PostingDatabase& database);
// The warning, given once, about tables that cannot roll back.
QString cannotRollBackWarning(const QStringList& tables);
// The error when the outcome of a posting is unknown: the date as shown and as --check takes it.
QString outcomeUnknownMessage(const QString& date, const QString& isoDate);
// The line for standard error when another workstation posted the date at the same moment.
QString postedElsewhereNote(const QString& date);
}  // namespace posting_text

}  // namespace wadrin
