#include "app/commands/CommandSession.h"

#include "db/Session.h"

namespace wadrin {

void openSession(Session& session, const ConnectionSettings& settings) {
    session.MyConnection1.configure(settings);
    session.MyConnection1.open();
}

}  // namespace wadrin
