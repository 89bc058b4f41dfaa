#pragma once

#include <mysql.h>

#include <cstdint>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "ResultColumns.h"

namespace wadrin {

class Connection;

// One text prepared on the server, with the buffers that every execution reuses.
struct Prepared {
    MYSQL_STMT* stmt = nullptr;
    unsigned long paramCount = 0;
    ResultColumns result;
    std::vector<MYSQL_BIND> paramBinds;
    std::vector<MYSQL_TIME> paramTimes;

    Prepared() = default;
    Prepared(const Prepared&) = delete;
    Prepared& operator=(const Prepared&) = delete;
    ~Prepared();

    // Prepares the text on the connection (opening it where it is closed); errors are the
    // connection's.
    static std::unique_ptr<Prepared> on(Connection& connection, const std::string& text);
    // Sends the bound parameters and executes the statement once, counted in `executions`.
    void execute(Connection& connection, std::uint64_t& executions);
};

// The texts that one statement object has prepared on its connection: each is prepared once and
// stays prepared for the life of the connection. A text the server refused is prepared afresh
// the next time.
class PreparedStatements {
  public:
    explicit PreparedStatements(Connection& connection) : connection_(connection) {}
    // The text prepared on the connection as it is now: a lost connection is opened again, and
    // what was prepared on the earlier one is gone with it.
    Prepared& of(const std::string& text);

  private:
    Connection& connection_;
    std::unordered_map<std::string, std::unique_ptr<Prepared>> byText_;
    unsigned long generation_ = 0;
};

}  // namespace wadrin
