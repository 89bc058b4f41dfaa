/*
 * Wraps the MariaDB Connector/C for benchmark use, with every failure raised through fail as
 * std::runtime_error. ServerEnv parses a KEY=VALUE file and finds the server's pid file in the
 * same folder. BareConnection opens a TCP, latin1, autocommit session and turns every result set
 * of a text statement into rows of strings. BarePrepared prepares a statement once against a
 * connection's handle, so that connection must outlive it; each execute rebinds the given Params
 * by address and only counts the returned rows.
 */
#include "BareClient.h"

#include <cstring>
#include <fstream>
#include <map>
#include <stdexcept>

namespace wadrin::bench {

void fail(const std::string& what) {
    throw std::runtime_error(what);
}

ServerEnv ServerEnv::load(const std::string& envPath) {
    std::ifstream in(envPath);
    if (!in) fail("cannot read " + envPath);
    std::map<std::string, std::string> kv;
    std::string line;
    while (std::getline(in, line)) {
        const auto eq = line.find('=');
        // Lines without '=' are skipped, a repeated key keeps its last value, and the value is
        // everything after the first '=', so "PASSWORD=a=b" gives "a=b"; nothing is trimmed.
        if (eq != std::string::npos) kv[line.substr(0, eq)] = line.substr(eq + 1);
    }
    ServerEnv env;
    env.host = kv["HOST"];
    // A missing PORT reads as an empty string, so std::stoi throws std::invalid_argument here
    // rather than going through fail.
    env.port = std::stoi(kv["PORT"]);
    env.socket = kv["SOCKET"];
    env.user = kv["USER"];
    env.password = kv["PASSWORD"];
    env.tlsCa = kv["TLS_CA"];
    const auto slash = envPath.find_last_of('/');
    // "/tmp/db/server.env" gives "/tmp/db"; a bare "server.env" gives ".".
    env.directory = slash == std::string::npos ? "." : envPath.substr(0, slash);
    return env;
}

int ServerEnv::serverPid() const {
    std::ifstream in(directory + "/mariadbd.pid");
    // If the file cannot be opened, the extraction fails and pid stays 0.
    int pid = 0;
    in >> pid;
    return pid;
}

BareConnection::BareConnection(const ServerEnv& env, const std::string& database,
                               bool multiStatements) {
    mysql_ = mysql_init(nullptr);
    if (!mysql_) fail("mysql_init failed");
    mysql_options(mysql_, MYSQL_SET_CHARSET_NAME, "latin1");
    // TCP is forced so that host and port are used; the socket field plays no part in connecting.
    const unsigned protocol = MYSQL_PROTOCOL_TCP;
    mysql_options(mysql_, MYSQL_OPT_PROTOCOL, &protocol);
    if (!mysql_real_connect(mysql_, env.host.c_str(), env.user.c_str(), env.password.c_str(),
                            database.empty() ? nullptr : database.c_str(),
                            static_cast<unsigned>(env.port), nullptr,
                            multiStatements ? CLIENT_MULTI_STATEMENTS : 0)) {
        // The message lives in the handle, so it is copied before mysql_close frees it.
        const std::string e = mysql_error(mysql_);
        mysql_close(mysql_);
        mysql_ = nullptr;
        fail("connect: " + e);
    }
    mysql_autocommit(mysql_, 1);
}

BareConnection::~BareConnection() {
    if (mysql_) mysql_close(mysql_);
}

void BareConnection::exec(const std::string& sql) {
    // Going through rows reads every result set, so a multi-statement batch leaves the connection
    // ready for the next query.
    rows(sql);
}

std::vector<Row> BareConnection::rows(const std::string& sql) {
    if (mysql_real_query(mysql_, sql.data(), sql.size()) != 0)
        fail("SQL failed: " + std::string(mysql_error(mysql_)) + "\n" + sql.substr(0, 300));
    std::vector<Row> out;
    // One pass per result set of a multi-statement query, with rows of all sets appended to one
    // vector; mysql_next_result gives 0 for more results, -1 for none, and above 0 for an error.
    while (true) {
        if (MYSQL_RES* res = mysql_store_result(mysql_)) {
            const unsigned n = mysql_num_fields(res);
            while (MYSQL_ROW r = mysql_fetch_row(res)) {
                const unsigned long* len = mysql_fetch_lengths(res);
                Row row;
                for (unsigned i = 0; i < n; ++i)
                    row.push_back(r[i] ? std::string(r[i], len[i]) : std::string("NULL"));
                out.push_back(std::move(row));
            }
            mysql_free_result(res);
        } else if (mysql_field_count(mysql_) != 0) {
            fail("SQL result: " + std::string(mysql_error(mysql_)));
        }
        const int next = mysql_next_result(mysql_);
        if (next > 0) fail("SQL failed: " + std::string(mysql_error(mysql_)));
        if (next != 0) break;
    }
    return out;
}

std::string BareConnection::scalar(const std::string& sql) {
    const auto r = rows(sql);
    // No rows and a NULL first value both give "NULL".
    if (r.empty() || r[0].empty()) return "NULL";
    return r[0][0];
}

long long BareConnection::globalStatus(const std::string& name) {
    // The name is a LIKE pattern, so '_' and '%' match as wildcards, and the second column of the
    // first match is parsed.
    const auto r = rows("SHOW GLOBAL STATUS LIKE '" + name + "'");
    if (r.empty() || r[0].size() < 2) fail("no status " + name);
    return std::stoll(r[0][1]);
}

std::string BareConnection::variable(const std::string& name) {
    const auto r = rows("SHOW GLOBAL VARIABLES LIKE '" + name + "'");
    return r.empty() || r[0].size() < 2 ? "?" : r[0][1];
}

Param Param::of(long long v) {
    Param p;
    p.kind = Kind::Integer;
    p.integer = v;
    return p;
}

Param Param::of(double v) {
    Param p;
    p.kind = Kind::Double;
    p.number = v;
    return p;
}

Param Param::of(std::string v) {
    Param p;
    p.kind = Kind::Text;
    p.text = std::move(v);
    return p;
}

// Only the date fields are set; the rest of time stays zero from its value-initialisation.
Param Param::date(int year, int month, int day) {
    Param p;
    p.kind = Kind::Date;
    p.time.year = static_cast<unsigned>(year);
    p.time.month = static_cast<unsigned>(month);
    p.time.day = static_cast<unsigned>(day);
    p.time.time_type = MYSQL_TIMESTAMP_DATE;
    return p;
}

Param Param::timeOfDay(int hour, int minute, int second) {
    Param p;
    p.kind = Kind::Time;
    p.time.hour = static_cast<unsigned>(hour);
    p.time.minute = static_cast<unsigned>(minute);
    p.time.second = static_cast<unsigned>(second);
    p.time.time_type = MYSQL_TIMESTAMP_TIME;
    return p;
}

BarePrepared::BarePrepared(BareConnection& connection, const std::string& sql) {
    stmt_ = mysql_stmt_init(connection.handle());
    if (!stmt_) fail("mysql_stmt_init failed");
    if (mysql_stmt_prepare(stmt_, sql.data(), sql.size()) != 0)
        fail("prepare: " + std::string(mysql_stmt_error(stmt_)) + "\n" + sql);
    // Statements that return no rows have no metadata and keep columns_ at 0.
    if (MYSQL_RES* meta = mysql_stmt_result_metadata(stmt_)) {
        columns_ = mysql_num_fields(meta);
        mysql_free_result(meta);
    }
    binds_.resize(mysql_stmt_param_count(stmt_));
    results_.resize(columns_);
    // Every column is fetched as a string into a 256-byte buffer; these vectors are never resized
    // afterwards, so the addresses stored in results_ stay valid.
    resultBuffers_.assign(columns_, std::string(256, '\0'));
    resultLengths_.resize(columns_);
    resultNulls_.resize(columns_);
    for (unsigned i = 0; i < columns_; ++i) {
        MYSQL_BIND& b = results_[i];
        std::memset(&b, 0, sizeof b);
        b.buffer_type = MYSQL_TYPE_STRING;
        b.buffer = resultBuffers_[i].data();
        b.buffer_length = resultBuffers_[i].size();
        b.length = &resultLengths_[i];
        b.is_null = &resultNulls_[i];
    }
}

BarePrepared::~BarePrepared() {
    if (stmt_) mysql_stmt_close(stmt_);
}

// The binds point into params, which is why they are taken by non-const reference and must not
// move until execute returns.
long long BarePrepared::execute(std::vector<Param>& params) {
    if (params.size() != binds_.size()) fail("parameter count mismatch");
    for (std::size_t i = 0; i < params.size(); ++i) {
        Param& p = params[i];
        MYSQL_BIND& b = binds_[i];
        std::memset(&b, 0, sizeof b);
        switch (p.kind) {
            case Param::Kind::Null:
                b.buffer_type = MYSQL_TYPE_NULL;
                break;
            case Param::Kind::Integer:
                b.buffer_type = MYSQL_TYPE_LONGLONG;
                b.buffer = &p.integer;
                break;
            case Param::Kind::Double:
                b.buffer_type = MYSQL_TYPE_DOUBLE;
                b.buffer = &p.number;
                break;
            case Param::Kind::Text:
                b.buffer_type = MYSQL_TYPE_STRING;
                b.buffer = p.text.data();
                b.buffer_length = p.text.size();
                break;
            case Param::Kind::Date:
                b.buffer_type = MYSQL_TYPE_DATE;
                b.buffer = &p.time;
                break;
            case Param::Kind::Time:
                b.buffer_type = MYSQL_TYPE_TIME;
                b.buffer = &p.time;
                break;
        }
    }
    // Statements without placeholders skip binding.
    if (!binds_.empty() && mysql_stmt_bind_param(stmt_, binds_.data()) != 0)
        fail("bind: " + std::string(mysql_stmt_error(stmt_)));
    if (mysql_stmt_execute(stmt_) != 0) fail("execute: " + std::string(mysql_stmt_error(stmt_)));
    // Statements without a result set return the affected-row count instead of a row count.
    if (columns_ == 0) return static_cast<long long>(mysql_stmt_affected_rows(stmt_));

    if (mysql_stmt_store_result(stmt_) != 0) fail("store: " + std::string(mysql_stmt_error(stmt_)));
    if (mysql_stmt_bind_result(stmt_, results_.data()) != 0)
        fail("bind result: " + std::string(mysql_stmt_error(stmt_)));
    long long n = 0;
    while (true) {
        const int rc = mysql_stmt_fetch(stmt_);
        if (rc == MYSQL_NO_DATA) break;
        // Only 1 fails; MYSQL_DATA_TRUNCATED, given for values over 256 bytes, still counts as a
        // row.
        if (rc == 1) fail("fetch: " + std::string(mysql_stmt_error(stmt_)));
        ++n;
    }
    // Freeing the stored result lets the statement be executed again.
    mysql_stmt_free_result(stmt_);
    return n;
}

}  // namespace wadrin::bench
