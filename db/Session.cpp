/*
 * Builds the four statement objects on the one connection, each under its own name, and sums their
 * execution counts.
 */
#include "Session.h"

namespace wadrin {

Session::Session()
    : inputReader(connection, QStringLiteral("MyQuery1")),
      lookups(connection, QStringLiteral("MyQuery2")),
      rowWriter(connection, QStringLiteral("MyQuery7")),
      ledgerWriter(connection, QStringLiteral("MyQuery16")) {}

std::uint64_t Session::executions() const {
    return inputReader.executions() + lookups.executions() + rowWriter.executions() +
           ledgerWriter.executions();
}

}  // namespace wadrin
