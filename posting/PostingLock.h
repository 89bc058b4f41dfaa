#pragma once

#include <QString>
#include <chrono>

namespace wadrin {

class Session;

// The name of the server-side lock under which a date is posted: one per hotel database, shared
// by every workstation that posts into it. Database names compare without regard to case on the
// suite's servers, so the name is lower-cased; a name too long for the server's limit of 64
// characters is replaced by its digest.
QString postingLockName(const QString& databaseName);

// How long the server keeps a posting's session that sends nothing: set before the posting lock
// is taken and kept until after it is released, so a session cut off by a silent network never
// holds the lock for longer. Longer than any pause of a posting (its pauses for window events
// last milliseconds, and the client gives up on a silent server sooner); short enough that such
// a session ends, rolling back and releasing the lock, well inside the posting window.
inline constexpr std::chrono::seconds kPostingIdleLimit{60};

// The server session that holds the posting lock of the session's database now; 0 when none.
unsigned long postingLockHolder(Session& session);

// Holds the posting lock (GET_LOCK) of the session's database from the marker test to the end of
// the posting. It never waits: a lock that another workstation holds is reported at once, so the
// window's thread is never held up. The lock belongs to the connection, so the server releases
// it when the connection ends; a lock taken on a connection that was lost since is not released
// again, and the connection is not opened for that.
//
// The session's idle limit is kPostingIdleLimit from before the lock is asked for until after it
// is released (also where a cluster node refuses named locks), so there is no moment at which a
// session cut off by a silent network holds the lock for the server's default of hours. The
// connection knows that it holds the lock, so a session lost with it is ended on reconnecting.
class PostingLock {
  public:
    explicit PostingLock(Session& session);
    ~PostingLock();
    PostingLock(const PostingLock&) = delete;
    PostingLock& operator=(const PostingLock&) = delete;

    enum class Result {
        Held,            // this connection holds the lock now
        TakenElsewhere,  // another connection holds it
        Refused,         // a cluster node that refuses named locks (error 1235 on some versions)
    };
    // On a cluster node a refusal is an answer; elsewhere it is raised as the error it is.
    Result tryAcquire(bool clusterNode);
    void release();

  private:
    void restoreIdleLimit();

    Session& session_;
    QString name_;
    bool held_ = false;
    unsigned long generation_ = 0;
    unsigned savedIdleLimit_ = 0;  // 0: the idle limit is the session's own
};

}  // namespace wadrin
