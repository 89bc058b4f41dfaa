/*
 * Configures the session's connection with the settings, then opens it, in that order.
 */
#include "app/commands/CommandSession.h"

#include "db/Session.h"

namespace wadrin {

void openSession(Session& session, const ConnectionSettings& settings) {
    session.connection.configure(settings);
    session.connection.open();
}

}  // namespace wadrin
