#include "Connection.h"

#include <errmsg.h>
#include <mysql.h>
#include <mysqld_error.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <utility>

#include "Errors.h"
#include "LoginMethods.h"
#include "base/CodePage.h"

namespace wadrin {

namespace {

// Bounds on how long the program waits for an unreachable or silent server, so a lost network
// ends in an error message and not in a frozen window.
constexpr unsigned kConnectTimeoutSeconds = 10;
constexpr unsigned kReadWriteTimeoutSeconds = 60;

Connection::OpenedListener& openedListener() {
    static Connection::OpenedListener listener;
    return listener;
}

Connection::ReopenedListener& reopenedListener() {
    static Connection::ReopenedListener listener;
    return listener;
}

// How long a connection sits without an answer before a lost link counts as closed while idle. A
// server's idle limit is a second at the least; a link lost within a moment of the last answer
// was lost under a statement, which may have taken effect, so that statement is not sent again.
constexpr std::chrono::seconds kIdleBeforeQuietReopen{1};

}  // namespace

void Connection::setOpenedListener(OpenedListener listener) {
    openedListener() = std::move(listener);
}

void Connection::setReopenedListener(ReopenedListener listener) {
    reopenedListener() = std::move(listener);
}

bool Connection::mayReopenQuietly() const {
    return mysql_ && !inTransaction_ && heldLock_.isEmpty() &&
           std::chrono::steady_clock::now() - lastAnswer_ >= kIdleBeforeQuietReopen;
}

void Connection::reopenQuietly(const QString& error) {
    open();
    if (reopenedListener()) reopenedListener()(settings_, error);
}

bool isConnectionLost(unsigned errorCode) {
    switch (errorCode) {
        case CR_CONNECTION_ERROR:
        case CR_CONN_HOST_ERROR:
        case CR_SERVER_GONE_ERROR:
        case CR_SERVER_LOST:
        case CR_COMMANDS_OUT_OF_SYNC:
        case CR_SERVER_LOST_EXTENDED:
        case ER_SERVER_SHUTDOWN:
        case ER_CONNECTION_KILLED:
        case ER_NET_READ_ERROR:
        case ER_NET_READ_INTERRUPTED:
        case ER_NET_ERROR_ON_WRITE:
        case ER_NET_WRITE_INTERRUPTED:
        case 4031:  // the server closed an idle connection (ER_CLIENT_INTERACTION_TIMEOUT)
            return true;
        default:
            return false;
    }
}

Connection::~Connection() {
    close();
}

void Connection::open() {
    if (mysql_) return;
    // The client would quietly take a port beyond 65535 modulo 65536 and reach another service.
    if (settings_.port < 0 || settings_.port > 65535)
        throw DatabaseError(QStringLiteral("Invalid port number %1").arg(settings_.port),
                            CR_CONN_HOST_ERROR);
    MYSQL* m = mysql_init(nullptr);
    if (!m) throw DatabaseError(QStringLiteral("Out of memory"), CR_OUT_OF_MEMORY);
    std::unique_ptr<MYSQL, void (*)(MYSQL*)> closedOnError(m, mysql_close);
    const std::string charset = settings_.characterSet.toStdString();
    mysql_options(m, MYSQL_SET_CHARSET_NAME, charset.c_str());
    const unsigned limit = static_cast<unsigned>(waitLimit_.count());
    const unsigned connectTimeout =
        limit > 0 ? std::min(limit, kConnectTimeoutSeconds) : kConnectTimeoutSeconds;
    const unsigned readWriteTimeout = limit > 0 ? limit : kReadWriteTimeoutSeconds;
    mysql_options(m, MYSQL_OPT_CONNECT_TIMEOUT, &connectTimeout);
    mysql_options(m, MYSQL_OPT_READ_TIMEOUT, &readWriteTimeout);
    mysql_options(m, MYSQL_OPT_WRITE_TIMEOUT, &readWriteTimeout);
    if (limit > 0) {
        // The server gives up on a lock a little before the client gives up on the server, so a
        // lock wait ends with the server's error (and a rollback), not with a lost connection.
        const std::string lockWaits =
            "SET SESSION innodb_lock_wait_timeout = " +
            std::to_string(std::max(1u, limit * 3 / 4)) +
            ", lock_wait_timeout = " + std::to_string(std::max(1u, limit * 3 / 4));
        mysql_options(m, MYSQL_INIT_COMMAND, lockWaits.c_str());
    }

    const TlsOptions tls(settings_.tls, settings_.server, settings_.port);
    tls.apply(m);

    const std::string server = toAnsi(settings_.server);
    const std::string user = toAnsi(settings_.userName);
    const std::string database = toAnsi(settings_.database);
    LoginPolicy policy = tls.loginPolicy(toAnsi(settings_.password));
    {
        const LoginMethods login(m, policy);
        if (!mysql_real_connect(m, server.c_str(), user.c_str(), login.passwordToConnectWith(),
                                database.empty() ? nullptr : database.c_str(),
                                static_cast<unsigned>(settings_.port), nullptr, 0)) {
            const unsigned code = mysql_errno(m);
            login.noteClientRefusal(code);
            if (policy.refusal != LoginPolicy::Refusal::None) throw tls.refusal(policy);
            if (code == CR_SSL_CONNECTION_ERROR) throw tls.refusal(mysql_error(m));
            throw DatabaseError::fromClient(code, mysql_error(m));
        }
    }
    tlsState_ = tls.state(m);
    closedOnError.release();
    mysql_autocommit(m, 1);
    clusterNode_ = readClusterNode(m);
    readServerIdentity(m);
    endAbandonedSession(m);
    mysql_ = m;
    ++generation_;
    lastAnswer_ = std::chrono::steady_clock::now();
    if (openedListener()) openedListener()(settings_, tlsState_);
}

namespace {

// The rows of a text query on a connection being opened; closes it and raises the server's error
// when the query fails.
struct TextResult {
    MYSQL_RES* result = nullptr;
    ~TextResult() {
        if (result) mysql_free_result(result);
    }
    // The first column of the first row; empty when there is none.
    std::string first() const {
        const MYSQL_ROW row = result ? mysql_fetch_row(result) : nullptr;
        return row && row[0] ? row[0] : "";
    }
};

}  // namespace

// The server's name and start time. Its start is the server's clock now less its uptime, both
// whole seconds, so two readings of one run of the server differ by a second at most.
void Connection::readServerIdentity(MYSQL* m) {
    static const char kNameAndNow[] = "SELECT CONCAT(@@hostname, ':', @@port), UNIX_TIMESTAMP()";
    static const char kUptime[] = "SHOW GLOBAL STATUS LIKE 'Uptime'";
    TextResult nameAndNow, uptime;
    if (mysql_real_query(m, kNameAndNow, sizeof kNameAndNow - 1) == 0)
        nameAndNow.result = mysql_store_result(m);
    if (nameAndNow.result && mysql_real_query(m, kUptime, sizeof kUptime - 1) == 0)
        uptime.result = mysql_store_result(m);
    if (!nameAndNow.result || !uptime.result) {
        const unsigned code = mysql_errno(m);
        const std::string message = mysql_error(m);
        mysql_close(m);
        raiseLastError(code, message.c_str());
    }
    const MYSQL_ROW row = mysql_fetch_row(nameAndNow.result);
    const MYSQL_ROW up = mysql_fetch_row(uptime.result);
    serverName_ = row && row[0] ? row[0] : "";
    serverStart_ = row && row[1] && up && up[1] ? std::atoll(row[1]) - std::atoll(up[1]) : 0;
}

void Connection::abandonSession() {
    if (mysql_)
        abandoned_ =
            AbandonedSession{mysql_thread_id(mysql_), serverName_, serverStart_, heldLock_};
}

// Thread ids are those of one run of one server: on another node of a cluster, or on the same
// server after a restart (which ended every old session anyway), the same id is someone else's
// session. So a lost session is ended only when the server is the same one, not restarted, and
// the id still holds the lock that the lost session held. One that ended already is no error, and
// nor is any other failure: the server's idle limit ends the session then.
void Connection::endAbandonedSession(MYSQL* m) {
    const AbandonedSession abandoned = abandoned_;
    abandoned_ = AbandonedSession{};
    if (abandoned.id == 0 || abandoned.lock.isEmpty() || abandoned.serverName != serverName_ ||
        abandoned.serverStart == 0 || std::llabs(abandoned.serverStart - serverStart_) > 1)
        return;
    const std::string lock = toAnsi(abandoned.lock);
    std::string quoted(lock.size() * 2 + 1, '\0');
    quoted.resize(mysql_real_escape_string(m, quoted.data(), lock.data(), lock.size()));
    const std::string holder = "SELECT IS_USED_LOCK('" + quoted + "')";
    TextResult held;
    if (mysql_real_query(m, holder.c_str(), holder.size()) == 0)
        held.result = mysql_store_result(m);
    if (held.first() != std::to_string(abandoned.id)) return;
    const std::string kill = "KILL CONNECTION " + std::to_string(abandoned.id);
    mysql_real_query(m, kill.c_str(), kill.size());
}

// A connection whose cluster membership cannot be read is not used: posting on a cluster node
// that passes for a single server could post a date twice.
bool Connection::readClusterNode(MYSQL* m) {
    static const char kQuery[] = "SELECT @@wsrep_on";
    MYSQL_RES* result = nullptr;
    if (mysql_real_query(m, kQuery, sizeof kQuery - 1) == 0) result = mysql_store_result(m);
    if (!result) {
        const unsigned code = mysql_errno(m);
        if (code == ER_UNKNOWN_SYSTEM_VARIABLE) return false;
        const std::string message = mysql_error(m);
        mysql_close(m);
        raiseLastError(code, message.c_str());
    }
    const MYSQL_ROW row = mysql_fetch_row(result);
    const bool on =
        row && row[0] && std::strcmp(row[0], "0") != 0 && std::strcmp(row[0], "OFF") != 0;
    mysql_free_result(result);
    return on;
}

void Connection::close() {
    if (!mysql_) return;
    mysql_close(mysql_);
    mysql_ = nullptr;
    heldLock_.clear();  // released with the session, or the lost session was abandoned
}

MYSQL* Connection::handle() {
    if (!mysql_ && inTransaction_)
        throw DatabaseError(
            QStringLiteral("The connection to the database was lost in the middle of a "
                           "transaction, which the server does not commit"),
            CR_SERVER_LOST);
    open();
    return mysql_;
}

// The session's default access is read-only while the transaction is open, and the transaction
// itself read-write. Should the server end the transaction before its end (a cluster aborts it
// while the client waits between statements), the statements that follow run outside it, on
// their own; a write among them then fails instead of being committed by itself.
void Connection::beginTransaction() {
    static const char kReadOnly[] = "SET SESSION TRANSACTION READ ONLY";
    static const char kStart[] = "START TRANSACTION READ WRITE";
    MYSQL* m = handle();
    if (mysql_real_query(m, kReadOnly, sizeof kReadOnly - 1) != 0)
        raiseLastError(mysql_errno(m), mysql_error(m), u"starting the transaction");
    if (mysql_real_query(m, kStart, sizeof kStart - 1) != 0) {
        const unsigned code = mysql_errno(m);
        const std::string message = mysql_error(m);
        restoreReadWrite();
        raiseLastError(code, message.c_str(), u"starting the transaction");
    }
    inTransaction_ = true;
}

void Connection::commit() {
    MYSQL* m = handle();
    if (mysql_commit(m) != 0)
        raiseLastError(mysql_errno(m), mysql_error(m), u"committing the transaction");
    noteAnswer();
    inTransaction_ = false;
    restoreReadWrite();
}

void Connection::rollback() noexcept {
    if (mysql_ && mysql_rollback(mysql_) != 0) {
        if (inTransaction_ || !heldLock_.isEmpty()) abandonSession();
        close();
    }
    inTransaction_ = false;
    restoreReadWrite();
}

// A new session starts read-write, so a session that cannot be given its default back is
// closed: the next statement opens a new one.
void Connection::restoreReadWrite() noexcept {
    static const char kReadWrite[] = "SET SESSION TRANSACTION READ WRITE";
    if (mysql_ && mysql_real_query(mysql_, kReadWrite, sizeof kReadWrite - 1) != 0) close();
}

unsigned Connection::idleLimit() {
    static const char kQuery[] = "SELECT @@SESSION.wait_timeout";
    MYSQL* m = handle();
    MYSQL_RES* result = nullptr;
    if (mysql_real_query(m, kQuery, sizeof kQuery - 1) == 0) result = mysql_store_result(m);
    if (!result) raiseLastError(mysql_errno(m), mysql_error(m));
    const MYSQL_ROW row = mysql_fetch_row(result);
    const unsigned seconds = row && row[0] ? static_cast<unsigned>(std::stoul(row[0])) : 0;
    mysql_free_result(result);
    return seconds;
}

void Connection::setIdleLimit(unsigned seconds) {
    const std::string query = "SET SESSION wait_timeout = " + std::to_string(seconds);
    MYSQL* m = handle();
    if (mysql_real_query(m, query.c_str(), query.size()) != 0)
        raiseLastError(mysql_errno(m), mysql_error(m));
}

std::chrono::seconds Connection::waitLimitInForce() const {
    return waitLimit_.count() > 0 ? waitLimit_ : std::chrono::seconds(kReadWriteTimeoutSeconds);
}

// Any account may read it; a session's value is the server's at the session's start.
unsigned long Connection::packetLimit() {
    MYSQL* m = handle();
    if (packetGeneration_ == generation_) return packetLimit_;
    static const char kQuery[] = "SELECT @@max_allowed_packet";
    MYSQL_RES* result = nullptr;
    if (mysql_real_query(m, kQuery, sizeof kQuery - 1) == 0) result = mysql_store_result(m);
    if (!result) raiseLastError(mysql_errno(m), mysql_error(m), u"reading max_allowed_packet");
    const MYSQL_ROW row = mysql_fetch_row(result);
    packetLimit_ = row && row[0] ? std::strtoul(row[0], nullptr, 10) : 0;
    mysql_free_result(result);
    packetGeneration_ = generation_;
    return packetLimit_;
}

void Connection::raiseLastError(unsigned code, const char* message, QStringView statement) {
    // A write refused as read-only inside a transaction means that the server ended the
    // transaction before its end and rolled it back: a deadlock, as the server reports one.
    if (code == ER_CANT_EXECUTE_IN_READ_ONLY_TRANSACTION && inTransaction_) {
        DatabaseError error(QStringLiteral("The server rolled the transaction back before its end "
                                           "(%1)")
                                .arg(QString::fromUtf8(message)),
                            ER_LOCK_DEADLOCK);
        error.setStatement(statement.toString());
        throw error;
    }
    DatabaseError error = DatabaseError::fromClient(code, message);
    error.setStatement(statement.toString());
    if (isConnectionLost(code)) {
        if (inTransaction_ || !heldLock_.isEmpty()) abandonSession();
        close();
    }
    throw error;
}

}  // namespace wadrin
