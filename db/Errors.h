#pragma once

#include <QString>

#include "base/Error.h"

namespace wadrin {

// An error reported by the database client or server.
class DatabaseError : public Error {
  public:
    DatabaseError(const QString& message, unsigned code) : Error(message), code_(code) {}
    unsigned code() const { return code_; }

    // From the client's message as it comes (mysql_error, mysql_stmt_error): bytes of the
    // session's code page, like every other text of the session, so names and values of the
    // statement or the settings read as they were written.
    static DatabaseError fromClient(unsigned code, const char* message);

  private:
    unsigned code_;
};

}  // namespace wadrin
