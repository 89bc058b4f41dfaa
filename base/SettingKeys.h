#pragma once

#include <QLatin1String>
#include <QString>
#include <span>

// The sections and keys of the settings files, spelled once for the readers of the files, the
// check that refuses what the program would pass over, and every message that names a setting.
namespace wadrin::setting_key {

inline constexpr QLatin1String kDatabase("Database");
inline constexpr QLatin1String kPosting("Posting");
inline constexpr QLatin1String kRecords("Records");

// [Database]
inline constexpr QLatin1String kPassword("Password");
inline constexpr QLatin1String kSslMode("SslMode");
inline constexpr QLatin1String kSslCa("SslCa");
inline constexpr QLatin1String kSslCert("SslCert");
inline constexpr QLatin1String kSslKey("SslKey");
inline constexpr QLatin1String kSslFingerprint("SslFingerprint");
inline constexpr QLatin1String kAllowClearTextPassword("AllowClearTextPassword");
inline constexpr QLatin1String kServerPublicKey("ServerPublicKey");
// [Posting]
inline constexpr QLatin1String kTimeZone("TimeZone");
// [Records]
inline constexpr QLatin1String kMetricsFile("MetricsFile");

// Every key of each section, in the order the messages list them. A key the program reads is
// added here, or reading it fails; any other key in a settings file is refused.
inline constexpr QLatin1String kDatabaseKeys[] = {
    kPassword,        kSslMode, kSslCa, kSslCert, kSslKey, kSslFingerprint, kAllowClearTextPassword,
    kServerPublicKey,
};
inline constexpr QLatin1String kPostingKeys[] = {kTimeZone};
inline constexpr QLatin1String kRecordsKeys[] = {kMetricsFile};

struct Section {
    QLatin1String name;
    std::span<const QLatin1String> keys;
};
inline constexpr Section kSections[] = {
    {kDatabase, kDatabaseKeys},
    {kPosting, kPostingKeys},
    {kRecords, kRecordsKeys},
};

// A setting with its value as the messages name it: "SslMode VERIFY_CA".
inline QString withValue(QLatin1String key, const QString& value) {
    return QString(key) + u' ' + value;
}

// A setting as the messages name it: "Posting/TimeZone".
inline QString named(QLatin1String section, QLatin1String key) {
    return QString(section) + u'/' + key;
}

}  // namespace wadrin::setting_key
