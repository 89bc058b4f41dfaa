#pragma once

#include <QString>

namespace wadrin {

class Clock;

// Exit codes of --test-connection.
inline constexpr int kTestConnectionReady = 0;
inline constexpr int kTestConnectionNotReady = 1;

// --test-connection: connects with the settings file at the path and the password setting, says
// where they came from (never the password) and checks what posting needs.
int runTestConnection(const Clock& clock, const QString& settingsPath);

}  // namespace wadrin
