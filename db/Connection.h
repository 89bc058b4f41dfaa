#pragma once

#include <QString>
#include <chrono>
#include <functional>
#include <string>

#include "ExecutionPace.h"
#include "TlsOptions.h"
#include "TlsSettings.h"

typedef struct st_mysql MYSQL;

namespace wadrin {

struct ConnectionSettings {
    QString server;
    QString userName;
    QString password;
    QString database = QStringLiteral("hotel");
    int port = 3306;
    // The character set the session asks the server to use for its texts.
    QString characterSet = QStringLiteral("latin1");
    TlsSettings tls;
};

// The one connection to the hotel database. A statement that runs while it is closed opens it
// first with the settings it holds at that moment. A connection whose server went away counts as
// closed after the failed statement, so the next statement opens it again, except inside a
// transaction: its statements must not go on, in autocommit, on a new connection, so they fail
// until the transaction is rolled back. A statement that finds the connection closed by the
// server while it sat idle (mayReopenQuietly()) opens it again and runs once more by itself.
class Connection {
  public:
    Connection() = default;
    ~Connection();
    Connection(const Connection&) = delete;
    Connection& operator=(const Connection&) = delete;

    ConnectionSettings& settings() { return settings_; }
    const ConnectionSettings& settings() const { return settings_; }

    void open();
    // Told of every connection that opens, in the whole program, with its settings and what TLS
    // came to, so the program can say which protection is in effect.
    using OpenedListener = std::function<void(const ConnectionSettings&, const TlsState&)>;
    static void setOpenedListener(OpenedListener listener);
    // Told, in the whole program, of every connection that a statement opened again by itself
    // after the server had closed it while idle, with the error that said so.
    using ReopenedListener = std::function<void(const ConnectionSettings&, const QString& error)>;
    static void setReopenedListener(ReopenedListener listener);
    // The settings of every later opening.
    void configure(const ConnectionSettings& settings) { settings_ = settings; }
    // The password of every later opening.
    void setPassword(const QString& password) { settings_.password = password; }
    void close();
    bool isOpen() const { return mysql_ != nullptr; }
    // What TLS came to when the connection last opened.
    const TlsState& tlsState() const { return tlsState_; }

    // The open client handle; opens the connection when it is closed.
    MYSQL* handle();
    // Changes every time the connection is opened, so statements know when to prepare again.
    unsigned long generation() const { return generation_; }

    // Raises the last client error as a DatabaseError, after closing the connection when the
    // error means that it is lost; the statement, when given, says what failed for the log.
    [[noreturn]] void raiseLastError(unsigned code, const char* message,
                                     QStringView statement = {});

    // Whether the server is a node of a Galera cluster (@@wsrep_on), read when the connection
    // opens. A server without that variable (MySQL, MariaDB without Galera) is no cluster node.
    bool isClusterNode() const { return clusterNode_; }

    // One transaction: the statements from beginTransaction() to commit() take effect together,
    // or not at all. Outside a transaction every statement commits by itself (autocommit).
    void beginTransaction();
    // A failed commit leaves the transaction to rollback().
    void commit();
    // Undoes the open transaction. A connection lost meanwhile leaves nothing to undo here: the
    // server rolls back what the lost session did not commit once that session ends; should the
    // rollback itself fail, the connection is closed, which has the same effect.
    void rollback() noexcept;
    bool inTransaction() const { return inTransaction_; }

    // The longest single wait for the server, from the next opening on: connecting, each read of
    // an answer and each write of a statement, and, on the server, a wait for a row or table
    // lock held by another session (which then ends the statement with the server's error
    // before the client gives up). Zero: the defaults, 10 s to connect and 60 s to read or write,
    // and the server's own lock waits. A read that times out counts as a lost connection.
    void setWaitLimit(std::chrono::seconds limit) { waitLimit_ = limit; }
    std::chrono::seconds waitLimit() const { return waitLimit_; }
    // The longest wait for one answer in force: the limit set, else the default for reads.
    std::chrono::seconds waitLimitInForce() const;

    // The largest statement the server takes (its max_allowed_packet), in bytes; read once a
    // connection, on the first call after it opened. Opens a closed connection.
    unsigned long packetLimit();
    // How fast this connection's server has taken executions of many rows.
    ExecutionPace& pace() { return pace_; }

    // Called each time the server has answered on this connection (a statement executed, its
    // rows read, a commit): a sign of progress, for a watchdog. It must be cheap and must not
    // use the connection.
    void setAnswerHook(std::function<void()> hook) { answerHook_ = std::move(hook); }
    void noteAnswer() const {
        lastAnswer_ = std::chrono::steady_clock::now();
        if (answerHook_) answerHook_();
    }

    // Whether a statement that now finds the connection lost may open it again and run once
    // more: the connection is open, has been idle for a while (the server's idle limit or a
    // restart closed it, rather than a fault under a statement just sent), and no transaction
    // or posting lock depends on the session, so nothing of the lost session is lost with it.
    bool mayReopenQuietly() const;
    // Opens the connection again after mayReopenQuietly() allowed it and the statement failed
    // for the lost connection; says so to the ReopenedListener.
    void reopenQuietly(const QString& error);

    // The server's idle limit of this session, in seconds (wait_timeout): it ends a session whose
    // client sends nothing for that long, rolling back its open transaction.
    unsigned idleLimit();
    void setIdleLimit(unsigned seconds);

    // The session holds the named lock from now on; an empty name: it holds none any more. A
    // session lost while it holds the lock is ended on the next opening when it can be proved
    // to be that session, as one lost inside a transaction.
    void setHeldLock(const QString& name) { heldLock_ = name; }

  private:
    bool readClusterNode(MYSQL* m);
    void readServerIdentity(MYSQL* m);
    void abandonSession();
    void endAbandonedSession(MYSQL* m);
    void restoreReadWrite() noexcept;

    ConnectionSettings settings_;
    std::chrono::seconds waitLimit_{0};
    unsigned long packetLimit_ = 0;
    unsigned long packetGeneration_ = 0;  // the opening that packetLimit_ was read on
    ExecutionPace pace_;
    std::function<void()> answerHook_;
    mutable std::chrono::steady_clock::time_point lastAnswer_;
    MYSQL* mysql_ = nullptr;
    unsigned long generation_ = 0;
    bool clusterNode_ = false;
    TlsState tlsState_;
    bool inTransaction_ = false;
    // The server of the open session (host name and port), which thread ids belong to, and when
    // it started (seconds since the epoch, to a second): a restarted server hands out the ids of
    // its earlier run again.
    std::string serverName_;
    long long serverStart_ = 0;
    QString heldLock_;  // the named lock the session holds; empty: none
    // A session lost in the middle of a transaction or while holding the named lock. The server
    // may not have noticed (a silent network), and it keeps the transaction and the lock until
    // it does; the next opening ends it, as a user may end its own sessions, once it is proved
    // to be that session: the same server, not restarted since, and that id still holding the
    // lock. Otherwise nothing is ended: the server's idle limit ends a lost session by itself.
    struct AbandonedSession {
        unsigned long id = 0;
        std::string serverName;
        long long serverStart = 0;
        QString lock;
    } abandoned_;
};

bool isConnectionLost(unsigned errorCode);

}  // namespace wadrin
