#pragma once

#include "Connection.h"
#include "Statement.h"

namespace wadrin {

// The connection and the eight statement objects that every operation of the system works with.
// Each operation closes the statement object it uses before it writes its own text, so none
// depends on what another left in it.
class Session {
  public:
    Session();
    Session(const Session&) = delete;
    Session& operator=(const Session&) = delete;

    Connection MyConnection1;  // declared first: destroyed after the statements
    Statement MyQuery1;
    Statement MyQuery2;
    Statement MyQuery3;
    Statement MyQuery7;
    Statement MyQuery16;
    Statement MyQuery55;
    Statement MyQuery66;
    Statement MyBABQ1;

    // Server statements run by all statement objects: a count for tests and benchmarks.
    std::uint64_t executions() const;
};

}  // namespace wadrin
