#pragma once

// The protocol's floor for exactly the statements that the program runs: the prepared statements
// that one connection executes are recorded (their texts and bound values), and replayed by the
// bare client on another connection, each text prepared once, every result stored and read
// through. Recording works by wrapping the client library's calls, so the program that uses it is
// linked with -Wl,--wrap=mysql_stmt_prepare,--wrap=mysql_stmt_bind_param,--wrap=mysql_stmt_execute.

#include <mysql.h>

#include <cstddef>
#include <string>
#include <vector>

#include "BareClient.h"

namespace wadrin::bench {

// One execution of a prepared statement: which text, with which values.
struct RecordedExecution {
    std::size_t text;  // index into the recording's texts
    // The parameters of each row: one row for a plain execution, several for an execution with
    // arrays of parameters (which the replay executes row by row).
    std::vector<std::vector<Param>> rows;
};

class StatementRecording {
  public:
    // Records what the connection executes from now on, until stop(); one recording at a time.
    void start(MYSQL* connection);
    void stop();

    std::size_t executions() const { return executions_.size(); }
    // Runs every recorded execution again, in order, on the connection; returns how many rows the
    // reads gave.
    long long replay(BareConnection& connection);

  private:
    std::vector<std::string> texts_;
    std::vector<RecordedExecution> executions_;
};

}  // namespace wadrin::bench
