#pragma once

#include "Connection.h"
#include "Statement.h"

namespace wadrin {

// The connection and the statement objects the posting works with, each kept for one kind of
// work: MyQuery1 reads the posting's inputs; MyQuery2 makes the short reads (the posting lock, the
// date marker, the database's inspection, the last posting date, the hotel's row); MyQuery7 writes
// the trace, the invoice lines and the marker; MyQuery16 writes the ledger lines. Each operation
// resets the statement object it uses before it writes its own text, so none depends on what
// another left in it.
class Session {
  public:
    Session();
    Session(const Session&) = delete;
    Session& operator=(const Session&) = delete;

    Connection MyConnection1;  // declared first: destroyed after the statements
    Statement MyQuery1;
    Statement MyQuery2;
    Statement MyQuery7;
    Statement MyQuery16;

    // Server statements run by all statement objects: a count for tests and benchmarks.
    std::uint64_t executions() const;
};

}  // namespace wadrin
