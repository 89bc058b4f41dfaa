#pragma once

#include <QString>

namespace wadrin {

// The database password is configuration, not code: the setting Database/Password of
// QSettings("Wadrin", "WadrinRate"), read from the user's file (~/.config/Wadrin/WadrinRate.conf)
// or else the system-wide one (/etc/xdg/Wadrin/WadrinRate.conf); the registry on Windows.
// Empty when neither holds it. The value is never shown, logged or traced.
QString databasePassword();

}  // namespace wadrin
