#pragma once

// The bare MariaDB Connector/C, without the program's data-access layer: what the benchmarks use
// to set up databases, to read the server's counters and to measure the protocol's floor.

#include <mysql.h>

#include <string>
#include <vector>

namespace wadrin::bench {

// The throwaway server that scripts/testdb writes into DIR/server.env.
struct ServerEnv {
    std::string host;
    int port = 0;
    std::string socket;
    std::string user;
    std::string password;
    std::string directory;  // the folder that holds server.env and mariadbd.pid
    std::string tlsCa;      // the CA of a server started with TLS; empty without

    static ServerEnv load(const std::string& envPath);
    // The server process, for its CPU time; 0 when its pid file cannot be read.
    int serverPid() const;
};

using Row = std::vector<std::string>;  // NULL reads as "NULL"

// One client connection over TCP, in the session character set latin1 and autocommit, like the
// program's own connection.
class BareConnection {
  public:
    BareConnection(const ServerEnv& env, const std::string& database, bool multiStatements = false);
    ~BareConnection();
    BareConnection(const BareConnection&) = delete;
    BareConnection& operator=(const BareConnection&) = delete;

    MYSQL* handle() { return mysql_; }

    // Text statements written by the benchmark itself (never built from outside input).
    void exec(const std::string& sql);
    std::vector<Row> rows(const std::string& sql);
    std::string scalar(const std::string& sql);
    long long integer(const std::string& sql) { return std::stoll(scalar(sql)); }
    // A global status counter of the server (SHOW GLOBAL STATUS), e.g. Com_stmt_execute.
    long long globalStatus(const std::string& name);
    std::string variable(const std::string& name);

  private:
    MYSQL* mysql_ = nullptr;
};

// One bound value of a prepared statement.
struct Param {
    enum class Kind { Null, Integer, Double, Text, Date, Time };
    Kind kind = Kind::Integer;
    long long integer = 0;
    double number = 0.0;
    std::string text;
    MYSQL_TIME time{};

    static Param of(long long v);
    static Param of(double v);
    static Param of(std::string v);
    static Param date(int year, int month, int day);
    static Param timeOfDay(int hour, int minute, int second);
};

// A server-side prepared statement on a bare connection.
class BarePrepared {
  public:
    BarePrepared(BareConnection& connection, const std::string& sql);
    ~BarePrepared();
    BarePrepared(const BarePrepared&) = delete;
    BarePrepared& operator=(const BarePrepared&) = delete;

    // Binds the values and executes; a statement with a result has its rows stored and read
    // through, and the number of rows is returned.
    long long execute(std::vector<Param>& params);

  private:
    MYSQL_STMT* stmt_ = nullptr;
    unsigned columns_ = 0;
    std::vector<MYSQL_BIND> binds_;
    std::vector<MYSQL_BIND> results_;
    std::vector<std::string> resultBuffers_;
    std::vector<unsigned long> resultLengths_;
    std::vector<my_bool> resultNulls_;
};

[[noreturn]] void fail(const std::string& what);

}  // namespace wadrin::bench
