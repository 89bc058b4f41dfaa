/*
 * Turns client messages into database errors and gives any exception its log text, adding the
 * statement's purpose when a database error names one.
 */
#include "Errors.h"

#include "base/CodePage.h"

namespace wadrin {

DatabaseError DatabaseError::fromClient(unsigned code, const char* message) {
    // A null message is read as no bytes rather than dereferenced.
    return DatabaseError(fromAnsi(message ? std::string_view(message) : std::string_view()), code);
}

QString loggedText(const std::exception& error) {
    const QString message = QString::fromUtf8(error.what());
    const auto* database = dynamic_cast<const DatabaseError*>(&error);
    if (!database || database->statement().isEmpty()) return message;
    return QStringLiteral("%1 (while %2)").arg(message, database->statement());
}

}  // namespace wadrin
