#pragma once

#include <QString>
#include <exception>

#include "base/Error.h"

namespace wadrin {

// An error reported by the database client or server.
class DatabaseError : public Error {
  public:
    DatabaseError(const QString& message, unsigned code) : Error(message), code_(code) {}
    unsigned code() const { return code_; }

    // What the statement that met the error does ("reading the resident rooms"), for the log;
    // empty when the error came from no named statement. The message stays the server's own.
    const QString& statement() const { return statement_; }
    void setStatement(const QString& purpose) { statement_ = purpose; }

    // From the client's message as it comes (mysql_error, mysql_stmt_error): bytes of the
    // session's code page, like every other text of the session, so names and values of the
    // statement or the settings read as they were written.
    static DatabaseError fromClient(unsigned code, const char* message);

  private:
    unsigned code_;
    QString statement_;
};

// An error's text for the log records: its message, and for a database error that came from a
// named statement what that statement does, "<message> (while reading the resident rooms)". The
// error box and the commands' output show the message alone.
QString loggedText(const std::exception& error);

}  // namespace wadrin
