/*
 * Takes, releases and reports the server's named posting lock. tryAcquire first shortens the
 * connection's idle limit, saving the old limit and the connection's generation, then asks for the
 * lock without waiting. release sends RELEASE_LOCK only while that same connection generation is
 * still open, and then restores the idle limit. The destructor calls release, so the lock and the
 * idle limit are given back when the object goes out of scope; errors raised there are swallowed.
 */
#include "posting/PostingLock.h"

#include <QCryptographicHash>
#include <cstdint>

#include "db/Errors.h"
#include "db/Session.h"

namespace wadrin {

namespace {
constexpr unsigned kNotSupportedYet = 1235;  // ER_NOT_SUPPORTED_YET
}

QString postingLockName(const QString& databaseName) {
    const QString prefix = QStringLiteral("WadrinRate.posting.");
    const QString name = databaseName.toLower();
    // The 19-character prefix plus a name of up to 45 characters stays readable. A longer name is
    // replaced by its 32-character hex MD5, so the result is 51 characters, inside the server's
    // limit of 64.
    if (prefix.size() + name.size() <= 64) return prefix + name;
    return prefix + QString::fromLatin1(
                        QCryptographicHash::hash(name.toUtf8(), QCryptographicHash::Md5).toHex());
}

unsigned long postingLockHolder(Session& session) {
    Statement& q = session.lookups;
    q.reset(u"reading who holds the posting lock", {u"SELECT IS_USED_LOCK(:X1) AS Holder"});
    q.param("X1").setString(postingLockName(session.connection.settings().database));
    // The holder's connection id is narrowed to 32 bits before it is widened to unsigned long.
    return static_cast<std::uint32_t>(q.firstField("Holder").asInteger());
}

PostingLock::PostingLock(Session& session)
    : session_(session), name_(postingLockName(session.connection.settings().database)) {}

PostingLock::~PostingLock() {
    try {
        release();
    } catch (...) {
        // Already unwinding from an error that the caller passes on; the server releases the
        // lock with the connection at the latest.
    }
}

PostingLock::Result PostingLock::tryAcquire(bool clusterNode) {
    Connection& connection = session_.connection;
    const unsigned saved = connection.idleLimit();
    // The limit is shortened before GET_LOCK is sent, so the lock is never held under the longer
    // limit. The saved limit and the generation let release and restoreIdleLimit tell whether this
    // is still the same session.
    connection.setIdleLimit(static_cast<unsigned>(kPostingIdleLimit.count()));
    savedIdleLimit_ = saved;
    generation_ = connection.generation();
    Statement& q = session_.lookups;
    q.reset(u"taking the posting lock", {u"SELECT GET_LOCK(:X1, 0) AS Locked"});
    q.param("X1").setString(name_);
    try {
        held_ = q.firstField("Locked").asInteger() == 1;
    } catch (const DatabaseError& e) {
        // The shortened limit is kept on a refusal; a later release, with held_ false, restores
        // it.
        if (clusterNode && e.code() == kNotSupportedYet) return Result::Refused;
        restoreIdleLimit();
        throw;
    }
    if (!held_) {
        restoreIdleLimit();
        return Result::TakenElsewhere;
    }
    connection.setHeldLock(name_);
    return Result::Held;
}

void PostingLock::release() {
    Connection& connection = session_.connection;
    const bool sameSession = connection.isOpen() && connection.generation() == generation_;
    if (held_) {
        held_ = false;
        // held_ is cleared first, so a second release or the destructor sends nothing. A
        // connection that was reopened or closed lost the lock with its old session, so nothing is
        // sent.
        if (!sameSession) return;
        Statement& q = session_.lookups;
        try {
            q.reset(u"releasing the posting lock", {u"SELECT RELEASE_LOCK(:X1) AS Released"});
            q.param("X1").setString(name_);
            q.open();
            q.close();
        } catch (const DatabaseError& e) {
            // A lost connection took the lock with it. Any other error propagates with held_
            // already false.
            if (!isConnectionLost(e.code())) throw;
            return;
        }
        connection.setHeldLock(QString());
    }
    restoreIdleLimit();
}

// A session opened anew since starts with the server's own limit, and one that is lost ends
// anyway: neither needs it restored.
void PostingLock::restoreIdleLimit() {
    const unsigned saved = savedIdleLimit_;
    // The field is cleared before the call, so a second call does nothing even if setIdleLimit
    // throws.
    savedIdleLimit_ = 0;
    Connection& connection = session_.connection;
    if (saved == 0 || !connection.isOpen() || connection.generation() != generation_) return;
    try {
        connection.setIdleLimit(saved);
    } catch (const DatabaseError& e) {
        if (!isConnectionLost(e.code())) throw;
    }
}

}  // namespace wadrin
