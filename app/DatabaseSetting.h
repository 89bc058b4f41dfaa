#pragma once

#include <QString>
#include <optional>

#include "db/Connection.h"

namespace wadrin {

// A setting of the [Database] section and the file (the registry key on Windows) that holds it.
struct DatabaseSetting {
    QString value;
    QString file;
};

// The settings of the [Database] section of QSettings("Wadrin", "WadrinRate"), read from the
// files where that looks for them: the user's (~/.config/Wadrin/WadrinRate.conf, then
// ~/.config/Wadrin.conf), else the system-wide ones (/etc/xdg/Wadrin/WadrinRate.conf, then
// /etc/xdg/Wadrin.conf); the registry on Windows. Each key is looked up by itself: the first file
// that holds it decides. Nothing when none holds it.
//
// In the files a value is everything after "Key=" on its line in the [Database] section, with
// the blanks around it dropped: commas, semicolons, backslashes, quotes and a leading '@' are
// part of it, where Qt's own INI reading would take a list, escapes or a variant. A value in
// double quotes keeps blanks at its ends; inside the quotes \" stands for a double quote, and a
// doubled backslash for one backslash.
std::optional<DatabaseSetting> databaseSetting(const QString& key);

// The database password: the setting Password, empty when no file holds it. The value is never
// shown, logged or traced.
QString databasePassword();

// The TLS settings SslMode, SslCa, SslCert, SslKey and SslFingerprint. An SslMode that is no mode,
// an SslFingerprint that is no fingerprint or a fingerprint with the mode DISABLED makes them
// unusable, with a text that names the key, its file and what is allowed.
TlsSettings databaseTlsSettings();

}  // namespace wadrin
