/*
 * Gives tests databases of their own on the throwaway server. The server's address and credentials
 * are read once, from a KEY=VALUE file that an environment variable names. Every admin statement
 * opens a fresh client connection, runs and then closes it. ScratchDatabase creates a uniquely
 * named latin1 database on construction, optionally loaded from the schema file, and drops it on
 * destruction; all its query helpers go through run, which connects to that database by name.
 * HeldConnection instead keeps one connection open, so session state lasts between its statements.
 * Result cells come back as strings, with SQL NULL as the text NULL.
 */
#include "TestDatabase.h"

#include <gtest/gtest.h>
#include <mysql.h>

#include <unistd.h>
#include <algorithm>
#include <atomic>
#include <cctype>
#include <cstdlib>
#include <fstream>
#include <map>
#include <stdexcept>

#include "db/Connection.h"

namespace wadrin::test {

namespace {

std::string readSchema() {
    std::ifstream in(WADRIN_SCHEMA_FILE);
    if (!in) throw std::runtime_error("cannot read schema " WADRIN_SCHEMA_FILE);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// Connects with CLIENT_MULTI_STATEMENTS so that one query string may hold several ';'-separated
// statements. An empty name connects without a default database, as the create and drop statements
// need, since the database may not exist yet.
MYSQL* adminConnect(const std::string& database) {
    const TestServer& s = TestServer::get();
    MYSQL* m = mysql_init(nullptr);
    // The client uses latin1, the character set the scratch databases are created with, so stored
    // bytes are not converted between the two.
    mysql_options(m, MYSQL_SET_CHARSET_NAME, "latin1");
    if (!mysql_real_connect(m, s.host.c_str(), s.user.c_str(), s.password.c_str(),
                            database.empty() ? nullptr : database.c_str(), s.port, nullptr,
                            CLIENT_MULTI_STATEMENTS)) {
        std::string e = mysql_error(m);
        // The handle is closed before throwing, so a failed connect does not leak it.
        mysql_close(m);
        throw std::runtime_error("test server: " + e);
    }
    return m;
}

// Runs the statements on the connection and gives the rows of their results.
std::vector<Row> runOn(MYSQL* m, const std::string& sql) {
    std::vector<Row> out;
    if (mysql_real_query(m, sql.data(), sql.size()) != 0)
        throw std::runtime_error("test SQL failed: " + std::string(mysql_error(m)) + "\n" + sql);
    // Walks every result of a multi-statement query and appends the rows of all result sets to one
    // list. A statement without a result set, such as CREATE or INSERT, has no res and a field
    // count of 0, and is passed over.
    do {
        MYSQL_RES* res = mysql_store_result(m);
        if (res) {
            unsigned n = mysql_num_fields(res);
            while (MYSQL_ROW r = mysql_fetch_row(res)) {
                unsigned long* len = mysql_fetch_lengths(res);
                Row row;
                for (unsigned i = 0; i < n; ++i)
                    row.push_back(r[i] ? std::string(r[i], len[i]) : std::string("NULL"));
                out.push_back(std::move(row));
            }
            mysql_free_result(res);
        } else if (mysql_field_count(m) != 0) {
            break;
        }
        // mysql_next_result gives 0 when another result follows, -1 when none is left, and more
        // than 0 when a later statement failed. That last case is thrown, so a failing second
        // statement is not lost behind a successful first one.
        int next = mysql_next_result(m);
        if (next > 0)
            throw std::runtime_error("test SQL failed: " + std::string(mysql_error(m)) + "\n" +
                                     sql);
        if (next != 0) break;
    } while (true);
    return out;
}

// The connection is closed on both paths, and the error is then rethrown unchanged.
std::vector<Row> run(const std::string& database, const std::string& sql) {
    MYSQL* m = adminConnect(database);
    try {
        std::vector<Row> out = runOn(m, sql);
        mysql_close(m);
        return out;
    } catch (...) {
        mysql_close(m);
        throw;
    }
}

}  // namespace

namespace {

// Each line is split at its first '=', so a value may itself contain '='. Lines without '=' are
// ignored, and a repeated key keeps its last value. A missing key gives an empty string, except
// PORT: std::stoi throws on an empty string. For example, the line PORT=3307 gives port 3307.
TestServer readServer(const char* variable) {
    const char* path = std::getenv(variable);
    if (!path)
        throw std::runtime_error(std::string(variable) + " is not set: run the tests with ctest");
    std::ifstream in(path);
    if (!in) throw std::runtime_error(std::string("cannot read ") + path);
    std::map<std::string, std::string> kv;
    std::string line;
    while (std::getline(in, line)) {
        auto eq = line.find('=');
        if (eq != std::string::npos) kv[line.substr(0, eq)] = line.substr(eq + 1);
    }
    TestServer s;
    s.host = kv["HOST"];
    s.port = std::stoi(kv["PORT"]);
    s.socket = kv["SOCKET"];
    s.user = kv["USER"];
    s.password = kv["PASSWORD"];
    s.tlsCa = kv["TLS_CA"];
    s.tlsOtherCa = kv["TLS_OTHER_CA"];
    s.tlsSha1 = kv["TLS_SHA1"];
    s.tlsSha256 = kv["TLS_SHA256"];
    s.unnamedHost = kv["UNNAMED_HOST"];
    s.tlsClientCert = kv["TLS_CLIENT_CERT"];
    s.tlsClientKey = kv["TLS_CLIENT_KEY"];
    return s;
}

}  // namespace

const TestServer& TestServer::get() {
    // A function-local static reads the file on the first call only. If reading throws, the static
    // stays uninitialised and the next call tries again.
    static const TestServer server = readServer("WADRIN_TEST_DB_ENV");
    return server;
}

const TestServer& TestServer::plain() {
    static const TestServer server = readServer("WADRIN_TEST_PLAIN_DB_ENV");
    return server;
}

// The database argument is pasted in verbatim, so it must already be an SQL expression, such as
// DATABASE() or a quoted literal. The prefix 'WadrinRate.posting.' has 19 characters, so names of
// up to 45 characters keep their plain form. Longer names get the 32 hex digits of MD5, which
// makes 51 characters.
std::string postingLockNameSql(const std::string& database) {
    std::string plain = "CONCAT('WadrinRate.posting.', LOWER(";
    plain += database;
    plain += "))";
    std::string sql = "IF(LENGTH(";
    sql += plain;
    sql += ") <= 64, ";
    sql += plain;
    sql += ", CONCAT('WadrinRate.posting.', MD5(LOWER(";
    sql += database;
    sql += "))))";
    return sql;
}

std::string currentTestName() {
    const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
    // Outside a running test the name is just "test". Inside one it is Suite_Name.
    return info ? std::string(info->test_suite_name()) + "_" + info->name() : "test";
}

ScratchDatabase::ScratchDatabase(const std::string& nameHint, bool withSchema) {
    // The serial number tells apart databases made in one process, and the process id tells apart
    // test programs run in parallel.
    static std::atomic<int> serial{0};
    std::string clean;
    for (char c : nameHint)
        clean +=
            std::isalnum(static_cast<unsigned char>(c)) ? static_cast<char>(std::tolower(c)) : '_';
    // Appended piece by piece: `"_" + std::string` inserts at the front, where GCC 12 at -O3
    // sees a false overlap (-Wrestrict).
    std::string suffix = "_";
    suffix += std::to_string(getpid());
    suffix += '_';
    suffix += std::to_string(serial++);
    // The hint is cut so that the whole name stays within 60 characters. For example, with pid
    // 4321 and serial 0, the suffix _4321_0 has 7 characters, the hint is cut to 51, and t_ + 51 +
    // 7 makes 60.
    clean = clean.substr(0, 60 - suffix.size() - 2);
    name_ = "t_" + clean + suffix;
    // The database is dropped first, so that one left behind by an earlier process that had the
    // same pid cannot make CREATE fail.
    run("", "DROP DATABASE IF EXISTS `" + name_ + "`; CREATE DATABASE `" + name_ +
                "` CHARACTER SET latin1");
    // The schema file may hold many statements; the multi-statement connection runs them in one
    // call.
    if (withSchema) run(name_, readSchema());
}

ScratchDatabase::~ScratchDatabase() {
    try {
        // Errors are swallowed because an exception leaving a destructor would terminate the
        // program.
        run("", "DROP DATABASE IF EXISTS `" + name_ + "`");
    } catch (...) {
    }
}

void ScratchDatabase::exec(const std::string& sql) {
    run(name_, sql);
}

std::vector<Row> ScratchDatabase::rows(const std::string& sql) {
    return run(name_, sql);
}

std::string ScratchDatabase::scalar(const std::string& sql) {
    auto r = run(name_, sql);
    // An empty result also reads as NULL, so it cannot be told from a NULL value.
    if (r.empty() || r[0].empty()) return "NULL";
    return r[0][0];
}

long long ScratchDatabase::count(const std::string& table) {
    // The table name is pasted into the SQL unquoted.
    return std::stoll(scalar("SELECT COUNT(*) FROM " + table));
}

// Copies the host, user, password and port of the test server, with this database's name, into the
// connection's settings. The socket and TLS fields are not copied.
void ScratchDatabase::configure(Connection& connection) const {
    const TestServer& s = TestServer::get();
    auto& cs = connection.settings();
    cs.server = QString::fromStdString(s.host);
    cs.userName = QString::fromStdString(s.user);
    cs.password = QString::fromStdString(s.password);
    cs.database = QString::fromStdString(name_);
    cs.port = s.port;
}

// All statements share this one session, so locks and transactions hold until the destructor
// closes the connection, which ends them.
HeldConnection::HeldConnection(const ScratchDatabase& db) : mysql_(adminConnect(db.name())) {}

HeldConnection::~HeldConnection() {
    mysql_close(mysql_);
}

std::vector<Row> HeldConnection::rows(const std::string& sql) {
    return runOn(mysql_, sql);
}

}  // namespace wadrin::test
