#pragma once

#include <QString>
#include <QStringList>
#include <optional>
#include <vector>

#include "db/Connection.h"

namespace wadrin {

// A setting of the [Database] section and the file (the registry key on Windows) that holds it.
struct DatabaseSetting {
    QString value;
    QString file;
    int line = 0;  // in the file, from 1; 0 in the registry
};

// A setting of the [Database] section of QSettings("Wadrin", "WadrinRate"): the first of
// databaseSettingFiles() that holds the key decides (the registry on Windows); nothing when none
// does, and a file that cannot be read holds nothing, as with Qt. A value is everything after
// "Key=" on its line, blanks around it dropped, taken as it stands where Qt would read a list, an
// escape or a variant; in double quotes it keeps its end blanks, with \" for a quote and a doubled
// backslash for one.
std::optional<DatabaseSetting> databaseSetting(const QString& key);
// The same for a key of another section of the same files ([Posting], [Records]). Sections and
// keys are those of base/SettingKeys.h; reading one that is not listed there raises Error.
std::optional<DatabaseSetting> programSetting(const QString& section, const QString& key);

// Raises Error at the first line of a settings file that the program would pass over without a
// word, naming the file, the line and the known section or key that it resembles: a section or
// key the program does not know, one in the wrong letter case or section, a line that is neither
// a header nor a setting. In the organisation's files (Wadrin.conf), which the suite's other
// programs may share, their sections are left alone. Files that cannot be opened are passed here;
// unreadableDatabaseSettingFiles() names them.
void requireKnownSettings();

// The settings files in the order in which they are looked at: the user's
// (~/.config/Wadrin/WadrinRate.conf, then ~/.config/Wadrin.conf), then in each folder of
// XDG_CONFIG_DIRS in order (/etc/xdg by default) Wadrin/WadrinRate.conf, then Wadrin.conf. Empty
// on Windows.
QStringList databaseSettingFiles();

// Those of databaseSettingFiles() that exist but cannot be read, for example the system-wide file
// of the group wadrin for a user outside that group, each with why.
struct UnreadableFile {
    QString path;
    QString reason;
};
std::vector<UnreadableFile> unreadableDatabaseSettingFiles();

// Whether the password is the suite's standard one, which the package ships.
bool isShippedPassword(const QString& password);

// The password setting and where it is; nothing when no file holds it. The value is never shown,
// logged or traced.
std::optional<DatabaseSetting> databasePasswordSetting();

// The TLS settings SslMode, SslCa, SslCert, SslKey, SslFingerprint and AllowClearTextPassword,
// and the server's key for the login, ServerPublicKey.
// They are unusable, with a text that names the file and what is wrong, when a settings file
// exists but cannot be read (its TLS settings or password would be passed over), when [Database]
// holds a key the program does not know (a mistyped key would be passed over just the same), and
// for an SslMode that is no mode, an SslFingerprint that is no fingerprint, a fingerprint with the
// mode DISABLED or an AllowClearTextPassword that is neither true nor false.
TlsSettings databaseTlsSettings();

}  // namespace wadrin
