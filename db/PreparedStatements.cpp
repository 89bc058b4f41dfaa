/*
 * Prepares statement texts on a connection and caches them for each connection generation. of()
 * makes sure the connection is open and empties the cache when the generation changed. It then
 * returns the cached Prepared, or creates one through on(). execute() binds the parameter buffers
 * the caller filled and runs the statement once.
 */
#include "PreparedStatements.h"

#include "Connection.h"

namespace wadrin {

Prepared::~Prepared() {
    if (stmt) mysql_stmt_close(stmt);
}

std::unique_ptr<Prepared> Prepared::on(Connection& connection, const std::string& text) {
    MYSQL* mysql = connection.handle();
    auto p = std::make_unique<Prepared>();
    p->stmt = mysql_stmt_init(mysql);
    if (!p->stmt) connection.raiseLastError(mysql_errno(mysql), mysql_error(mysql));
    if (mysql_stmt_prepare(p->stmt, text.data(), text.size()) != 0) {
        // The code and message are copied before reset closes the statement, since the text from
        // mysql_stmt_error belongs to the statement handle.
        const unsigned code = mysql_stmt_errno(p->stmt);
        const std::string message = mysql_stmt_error(p->stmt);
        p.reset();
        connection.raiseLastError(code, message.c_str());
    }
    p->paramCount = mysql_stmt_param_count(p->stmt);
    p->result.describe(p->stmt);
    // Both buffers get one entry per '?'. They are sized once here, and callers refill them before
    // each execute.
    p->paramBinds.resize(p->paramCount);
    p->paramTimes.resize(p->paramCount);
    return p;
}

void Prepared::execute(Connection& connection, std::uint64_t& executions) {
    // The binds are handed over on every execution, since their contents may have changed since
    // the last one. With no parameters nothing is bound.
    if (paramCount > 0 && mysql_stmt_bind_param(stmt, paramBinds.data()) != 0)
        connection.raiseLastError(mysql_stmt_errno(stmt), mysql_stmt_error(stmt));
    // Counted before the call, so an execution the server fails is counted too.
    ++executions;
    if (mysql_stmt_execute(stmt) != 0)
        connection.raiseLastError(mysql_stmt_errno(stmt), mysql_stmt_error(stmt));
    connection.noteAnswer();
}

Prepared& PreparedStatements::of(const std::string& text) {
    connection_.handle();  // opens a lost connection again, a new generation
    // A different generation means the handle was opened again, so the cache is emptied before any
    // lookup.
    if (generation_ != connection_.generation()) {
        byText_.clear();
        generation_ = connection_.generation();
    }
    auto it = byText_.find(text);
    if (it != byText_.end()) return *it->second;
    std::unique_ptr<Prepared> p = Prepared::on(connection_, text);
    return *byText_.emplace(text, std::move(p)).first->second;
}

}  // namespace wadrin
