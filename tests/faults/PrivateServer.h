#pragma once

#include <QTemporaryDir>
#include <string>
#include <vector>

#include "support/ProgramRunner.h"
#include "support/TestDatabase.h"

namespace wadrin::test {

// A throwaway server of one test's own, for tests that stop and start it: the shared server
// must never go down under the other tests. It holds one database, `hotel`, with the hotel
// tables.
class PrivateServer {
  public:
    // How the server resolves table names: without regard to letter case, as the hotel needs, or
    // with it (lower_case_table_names=0, MariaDB's default on Linux).
    enum class TableNames { IgnoreCase, CaseSensitive };
    explicit PrivateServer(TableNames names = TableNames::IgnoreCase);
    ~PrivateServer();
    PrivateServer(const PrivateServer&) = delete;
    PrivateServer& operator=(const PrivateServer&) = delete;

    DatabaseAddress address() const { return address_; }

    // Stops the server, keeping its data: shut down in order, as when the machine shuts down, or
    // killed at once (SIGKILL), as in a crash, with nothing flushed and no session told.
    enum class Stop { Shutdown, Crash };
    void halt(Stop how = Stop::Shutdown);
    // Starts it again on the same data and port.
    void resume();

    // Statements as the server's administrator, in the hotel database.
    void exec(const std::string& sql);
    std::vector<Row> rows(const std::string& sql);
    std::string scalar(const std::string& sql);

  private:
    void script(const char* command, TableNames names = TableNames::IgnoreCase);

    QTemporaryDir parent_;
    std::string dir_;
    DatabaseAddress address_;
};

}  // namespace wadrin::test
