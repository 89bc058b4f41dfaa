#pragma once

#include <chrono>

namespace wadrin {

class Connection;

// One transaction on the connection: begun on construction, rolled back unless committed, also
// when an error unwinds past it.
//
// With an idle limit, the server ends the session, and so rolls the transaction back and releases
// its locks, once the client has sent nothing for that long while the transaction is open: a
// client cut off by a silent network (a pulled cable, no reset) cannot leave the server holding
// them for hours. The limit must be longer than any pause of the client inside the transaction.
// The session's own limit is restored when the transaction ends.
class Transaction {
  public:
    explicit Transaction(Connection& connection,
                         std::chrono::seconds idleLimit = std::chrono::seconds::zero());
    ~Transaction();
    Transaction(const Transaction&) = delete;
    Transaction& operator=(const Transaction&) = delete;

    // Raises when the server does not confirm the commit; the transaction is then left to
    // rollback(). When the connection was lost on the way, whether the server committed is not
    // known.
    void commit();
    void rollback() noexcept;
    // True once the server confirmed the commit.
    bool committed() const { return committed_; }

  private:
    void restoreIdleLimit() noexcept;

    Connection& connection_;
    bool committed_ = false;
    unsigned long generation_ = 0;
    unsigned savedIdleLimit_ = 0;  // 0: none was changed
};

}  // namespace wadrin
