#pragma once

#include <QString>

namespace wadrin {

// The database password is configuration, not code: the setting Database/Password of
// QSettings("Wadrin", "WadrinRate"), read from the files where that looks for it: the user's
// (~/.config/Wadrin/WadrinRate.conf, then ~/.config/Wadrin.conf), else the system-wide ones
// (/etc/xdg/Wadrin/WadrinRate.conf, then /etc/xdg/Wadrin.conf); the registry on Windows. Empty
// when none holds it. The value is never shown, logged or traced.
//
// In the files the password is everything after "Password=" on its line in the [Database]
// section, with the blanks around it dropped: commas, semicolons, backslashes, quotes and a
// leading '@' are part of it, where Qt's own INI reading would take a list, escapes or a
// variant. A value in double quotes keeps blanks at its ends; inside the quotes \" stands for a
// double quote and \\ for a backslash.
QString databasePassword();

}  // namespace wadrin
