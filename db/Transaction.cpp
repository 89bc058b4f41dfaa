#include "db/Transaction.h"

#include "db/Connection.h"
#include "db/Errors.h"

namespace wadrin {

Transaction::Transaction(Connection& connection, std::chrono::seconds idleLimit)
    : connection_(connection) {
    if (idleLimit > std::chrono::seconds::zero()) {
        const unsigned saved = connection_.idleLimit();
        connection_.setIdleLimit(static_cast<unsigned>(idleLimit.count()));
        savedIdleLimit_ = saved;
    }
    generation_ = connection_.generation();
    try {
        connection_.beginTransaction();
    } catch (...) {
        restoreIdleLimit();
        throw;
    }
}

Transaction::~Transaction() {
    rollback();
}

void Transaction::commit() {
    connection_.commit();
    committed_ = true;
    restoreIdleLimit();
}

void Transaction::rollback() noexcept {
    if (!connection_.inTransaction()) return;
    connection_.rollback();
    restoreIdleLimit();
}

// A session opened anew since the transaction began starts with the server's own limit, and one
// that is lost now ends anyway: neither needs it restored, and an error here must not turn a
// transaction that ended into a failure.
void Transaction::restoreIdleLimit() noexcept {
    if (savedIdleLimit_ == 0) return;
    const unsigned saved = savedIdleLimit_;
    savedIdleLimit_ = 0;
    if (!connection_.isOpen() || connection_.generation() != generation_) return;
    try {
        connection_.setIdleLimit(saved);
    } catch (const DatabaseError&) {
    }
}

}  // namespace wadrin
