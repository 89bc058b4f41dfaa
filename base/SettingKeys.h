#pragma once

#include <QLatin1String>
#include <QString>

// The keys of the [Database] section of the settings files, spelled once for the readers of the
// files and for every message that names a setting.
namespace wadrin::setting_key {

inline constexpr QLatin1String kPassword("Password");
inline constexpr QLatin1String kSslMode("SslMode");
inline constexpr QLatin1String kSslCa("SslCa");
inline constexpr QLatin1String kSslCert("SslCert");
inline constexpr QLatin1String kSslKey("SslKey");
inline constexpr QLatin1String kSslFingerprint("SslFingerprint");
inline constexpr QLatin1String kAllowClearTextPassword("AllowClearTextPassword");
inline constexpr QLatin1String kServerPublicKey("ServerPublicKey");

// A setting with its value as the messages name it: "SslMode VERIFY_CA".
inline QString withValue(QLatin1String key, const QString& value) {
    return QString(key) + u' ' + value;
}

}  // namespace wadrin::setting_key
