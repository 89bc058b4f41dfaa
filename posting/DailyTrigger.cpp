#include "posting/DailyTrigger.h"

#include <QCryptographicHash>

#include "db/Clock.h"
#include "db/Errors.h"
#include "db/Regional.h"
#include "db/Session.h"
#include "posting/LastPostingDate.h"
#include "posting/PostingRun.h"
#include "posting/PostingView.h"
#include "trace/OperationTrace.h"

namespace wadrin {

namespace {

constexpr long long kWindowOpens = (14 * 60 * 60) * 1000LL;            // 14:00:00.000
constexpr long long kWindowCloses = (14 * 60 * 60 + 5 * 60) * 1000LL;  // 14:05:00.000
constexpr long long kMillisecondsPerMinute = 60 * 1000;
constexpr long long kMinutesPerHour = 60;

// One lock name per hotel database, shared by every workstation that posts into it. Database
// names compare without regard to case on the suite's servers, so the name is lower-cased; a
// name too long for the server's 64-character limit is replaced by its digest.
QString postingLockName(const QString& databaseName) {
    const QString prefix = QStringLiteral("WadrinRate.posting.");
    const QString name = databaseName.toLower();
    if (prefix.size() + name.size() <= 64) return prefix + name;
    return prefix + QString::fromLatin1(
                        QCryptographicHash::hash(name.toUtf8(), QCryptographicHash::Md5).toHex());
}

// Holds the server-side named lock under which the marker is tested and written, so that two
// workstations inside the posting window at the same moment post the date once. The lock goes
// with the connection, so a lost connection needs no release.
class PostingLock {
  public:
    explicit PostingLock(Session& session)
        : session_(session), name_(postingLockName(session.MyConnection1.settings().database)) {}
    PostingLock(const PostingLock&) = delete;
    PostingLock& operator=(const PostingLock&) = delete;

    ~PostingLock() {
        if (!held_) return;
        try {
            release();
        } catch (...) {
            // Already unwinding from an error that the tick passes on.
        }
    }

    // False when another workstation kept the lock for the whole timeout of five seconds.
    bool acquire() {
        Statement& q = session_.MyQuery2;
        q.Close();
        q.ClearSQL();
        q.AddSQL(QStringLiteral("SELECT GET_LOCK(:X1, 5) AS Locked"));
        q.ParamByName(QStringLiteral("X1")).setString(name_);
        q.Open();
        held_ = q.FieldByName(QStringLiteral("Locked")).asInteger() == 1;
        q.Close();
        return held_;
    }

    void release() {
        held_ = false;
        Statement& q = session_.MyQuery2;
        try {
            q.Close();
            q.ClearSQL();
            q.AddSQL(QStringLiteral("SELECT RELEASE_LOCK(:X1) AS Released"));
            q.ParamByName(QStringLiteral("X1")).setString(name_);
            q.Open();
            q.Close();
        } catch (const DatabaseError& e) {
            if (!isConnectionLost(e.code())) throw;
        }
    }

  private:
    Session& session_;
    QString name_;
    bool held_ = false;
};

}  // namespace

DailyTrigger::DailyTrigger(Session& session, const Clock& clock, OperationTrace& trace,
                           PostingRun& run, PostingView& view)
    : session_(session), clock_(clock), trace_(trace), run_(run), view_(view) {}

void DailyTrigger::Timer1Timer() {
    const RegionalSettings& regional = RegionalSettings::system();

    // In the first minute of each hour the last-posting date is read again, so a posting made
    // by another workstation shows here too.
    const long long minute =
        datetime::millisecondsOfDay(clock_.time()) / kMillisecondsPerMinute % kMinutesPerHour;
    if (minute == 0) view_.showLastPostingDate(regional.shortDate(readLastPostingDate(session_)));

    ToDaySystemDate = clock_.date();
    view_.showClock(regional.longTime(clock_.time()));

    if (datetime::millisecondsOfDay(clock_.time()) < kWindowOpens) return;
    if (datetime::millisecondsOfDay(clock_.time()) > kWindowCloses) return;

    // Once the date is posted each tick costs this one test; only an unposted date takes the
    // lock and tests again under it.
    if (IS_Exist_In_DailyRate(clock_.date())) return;
    {
        PostingLock lock(session_);
        if (!lock.acquire()) return;
        const DateTimeValue date = clock_.date();
        if (IS_Exist_In_DailyRate(date)) return;
        Register_In_DailyRate(date);
        lock.release();
    }

    trace_.Register_Step_in_Trace_File(trace_text::kPostingStartAction,
                                       trace_text::kPostingStartDetail, trace_text::kNoRoom);
    run_.Posting_AutomaticRate(ToDaySystemDate);
}

bool DailyTrigger::IS_Exist_In_DailyRate(DateTimeValue A) {
    Statement& q = session_.MyQuery2;
    q.Close();
    q.ClearSQL();
    q.AddSQL(QStringLiteral("SELECT XDATE"));
    q.AddSQL(QStringLiteral("FROM DailyRate"));
    q.AddSQL(QStringLiteral("WHERE XDATE= :D1"));
    q.ParamByName(QStringLiteral("D1")).setDate(A);
    q.Open();
    const bool exists = !q.IsEmpty();
    q.Close();
    return exists;
}

void DailyTrigger::Register_In_DailyRate(DateTimeValue RateDate) {
    Statement& q = session_.MyQuery7;
    q.Close();
    q.ClearSQL();
    q.AddSQL(QStringLiteral("Insert into DailyRate (XDate,XTime) Values (:X1, :X2)"));
    q.ParamByName(QStringLiteral("X1")).setDate(RateDate);
    q.ParamByName(QStringLiteral("X2")).setTime(clock_.time());
    q.ExecSQL();
}

}  // namespace wadrin
