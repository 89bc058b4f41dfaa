#pragma once

#include "Connection.h"
#include "Statement.h"

namespace wadrin {

// The connection and the statement objects the posting works with, each kept for one kind of
// work: inputReader reads the posting's inputs; lookups makes the short reads (the posting lock,
// the date marker, the database's inspection, the last posting date, the hotel's row); rowWriter
// writes the trace, the invoice lines and the marker; ledgerWriter writes the ledger lines. Each
// operation resets the statement object it uses before it writes its own text, so none depends on
// what another left in it.
class Session {
  public:
    Session();
    Session(const Session&) = delete;
    Session& operator=(const Session&) = delete;

    Connection connection;  // declared first: destroyed after the statements
    Statement inputReader;
    Statement lookups;
    Statement rowWriter;
    Statement ledgerWriter;

    // Server statements run by all statement objects: a count for tests and benchmarks.
    std::uint64_t executions() const;
};

}  // namespace wadrin
