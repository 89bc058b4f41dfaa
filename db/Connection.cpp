#include "Connection.h"

#include <errmsg.h>
#include <mysql.h>
#include <mysqld_error.h>

#include "CodePage.h"
#include "Errors.h"

namespace wadrin {

namespace {

// Bounds on how long the program waits for an unreachable or silent server, so a lost network
// ends in an error message and not in a frozen window.
constexpr unsigned kConnectTimeoutSeconds = 10;
constexpr unsigned kReadWriteTimeoutSeconds = 60;

}  // namespace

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
    const std::string charset = settings_.characterSet.toStdString();
    mysql_options(m, MYSQL_SET_CHARSET_NAME, charset.c_str());
    mysql_options(m, MYSQL_OPT_CONNECT_TIMEOUT, &kConnectTimeoutSeconds);
    mysql_options(m, MYSQL_OPT_READ_TIMEOUT, &kReadWriteTimeoutSeconds);
    mysql_options(m, MYSQL_OPT_WRITE_TIMEOUT, &kReadWriteTimeoutSeconds);

    const std::string server = toAnsi(settings_.server);
    const std::string user = toAnsi(settings_.userName);
    const std::string password = toAnsi(settings_.password);
    const std::string database = toAnsi(settings_.database);
    if (!mysql_real_connect(m, server.c_str(), user.c_str(), password.c_str(),
                            database.empty() ? nullptr : database.c_str(),
                            static_cast<unsigned>(settings_.port), nullptr, 0)) {
        const DatabaseError error = DatabaseError::fromClient(mysql_errno(m), mysql_error(m));
        mysql_close(m);
        throw error;
    }
    mysql_autocommit(m, 1);
    mysql_ = m;
    ++generation_;
}

void Connection::close() {
    if (!mysql_) return;
    mysql_close(mysql_);
    mysql_ = nullptr;
}

MYSQL* Connection::handle() {
    open();
    return mysql_;
}

void Connection::raiseLastError(unsigned code, const char* message) {
    const DatabaseError error = DatabaseError::fromClient(code, message);
    if (isConnectionLost(code)) close();
    throw error;
}

}  // namespace wadrin
