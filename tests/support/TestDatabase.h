#pragma once

#include <string>
#include <vector>

typedef struct st_mysql MYSQL;

namespace wadrin {
class Connection;
}

namespace wadrin::test {

// The throwaway server that ctest starts (scripts/testdb), read from the file that
// WADRIN_TEST_DB_ENV names.
struct TestServer {
    std::string host;
    int port = 0;
    std::string socket;
    std::string user;
    std::string password;
    // A server started with TLS (scripts/testdb --tls): its CA, a CA that did not sign its
    // certificate, the certificate's fingerprints as openssl prints them, and an address of the
    // server that the certificate does not name. Empty for a server without TLS.
    std::string tlsCa;
    std::string tlsOtherCa;
    std::string tlsSha1;
    std::string tlsSha256;
    std::string unnamedHost;
    std::string tlsClientCert;  // a workstation's certificate of the same CA, and its key
    std::string tlsClientKey;

    // The server of the tests (WADRIN_TEST_DB_ENV).
    static const TestServer& get();
    // The server without TLS beside a server with TLS (WADRIN_TEST_PLAIN_DB_ENV).
    static const TestServer& plain();
};

using Row = std::vector<std::string>;  // NULL reads as "NULL"

// A fresh database with the hotel tables, dropped again when the object goes. Its name is made
// from the hint, so tests that run at the same time do not meet.
class ScratchDatabase {
  public:
    explicit ScratchDatabase(const std::string& nameHint, bool withSchema = true);
    ~ScratchDatabase();
    ScratchDatabase(const ScratchDatabase&) = delete;
    ScratchDatabase& operator=(const ScratchDatabase&) = delete;

    const std::string& name() const { return name_; }

    // Runs one or more statements (separated by ';') as the admin user, in this database.
    void exec(const std::string& sql);
    std::vector<Row> rows(const std::string& sql);
    std::string scalar(const std::string& sql);
    long long count(const std::string& table);

    // Points a connection of the system at this database.
    void configure(Connection& connection) const;

  private:
    std::string name_;
};

// A connection of its own to a scratch database, as the admin user, kept open for as long as a
// test holds what only lasts as long as a session (LOCK TABLES, GET_LOCK, a transaction).
class HeldConnection {
  public:
    explicit HeldConnection(const ScratchDatabase& db);
    ~HeldConnection();
    HeldConnection(const HeldConnection&) = delete;
    HeldConnection& operator=(const HeldConnection&) = delete;

    std::vector<Row> rows(const std::string& sql);
    void exec(const std::string& sql) { rows(sql); }

  private:
    MYSQL* mysql_;
};

// The test database name for the running GoogleTest case.
std::string currentTestName();

// The posting lock's name for a database, as an SQL expression made with the server's own
// functions: the lower-cased name after the prefix when the whole fits in 64 characters, else
// the digest of the lower-cased name. The database is an SQL expression too (by default the
// connection's current one).
std::string postingLockNameSql(const std::string& database = "DATABASE()");

}  // namespace wadrin::test
