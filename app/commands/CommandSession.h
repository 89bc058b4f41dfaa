#pragma once

namespace wadrin {

class Session;
struct ConnectionSettings;

// Connects the session with the settings: the one way every command opens its database.
void openSession(Session& session, const ConnectionSettings& settings);

}  // namespace wadrin
