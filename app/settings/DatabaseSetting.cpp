#include "app/settings/DatabaseSetting.h"

#include <QCryptographicHash>
#include <QFile>
#include <QFileInfo>
#include <QSettings>
#include <algorithm>

#include "app/settings/ConfigFolders.h"
#include "base/Error.h"
#include "base/SettingKeys.h"

namespace wadrin {

namespace {

const QString kOrganisation = QStringLiteral("Wadrin");
const QString kApplication = QStringLiteral("WadrinRate");
const QString kSection = QStringLiteral("Database");

// The keys of the [Database] section.
const QString kPasswordKey{setting_key::kPassword};
const QString kSslModeKey{setting_key::kSslMode};
const QString kSslCaKey{setting_key::kSslCa};
const QString kSslCertKey{setting_key::kSslCert};
const QString kSslKeyKey{setting_key::kSslKey};
const QString kSslFingerprintKey{setting_key::kSslFingerprint};
const QString kAllowClearTextPasswordKey{setting_key::kAllowClearTextPassword};
const QString kServerPublicKeyKey{setting_key::kServerPublicKey};
const QStringList kKnownKeys = {kPasswordKey,
                                kSslModeKey,
                                kSslCaKey,
                                kSslCertKey,
                                kSslKeyKey,
                                kSslFingerprintKey,
                                kAllowClearTextPasswordKey,
                                kServerPublicKeyKey};

#ifndef Q_OS_WIN

QString withoutQuotes(const QString& value) {
    if (value.size() < 2 || !value.startsWith(u'"') || !value.endsWith(u'"')) return value;
    QString out;
    const qsizetype end = value.size() - 1;
    for (qsizetype i = 1; i < end; ++i) {
        const QChar c = value.at(i);
        if (c == u'\\' && i + 1 < end && (value.at(i + 1) == u'"' || value.at(i + 1) == u'\\')) ++i;
        out += value.at(i);
    }
    return out;
}

// One "Key=value" line of a section of a settings file.
struct SectionLine {
    QString key;
    QString value;
    int line;
};

// The lines of one section ([Database], [Posting], …) of one settings file, in their order;
// nothing when the file cannot be opened.
std::optional<std::vector<SectionLine>> sectionLines(const QString& path,
                                                     const QString& wantedSection) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) return std::nullopt;
    std::vector<SectionLine> lines;
    QString section;
    int number = 0;
    while (!file.atEnd()) {
        QString line = QString::fromUtf8(file.readLine());
        if (++number == 1 && line.startsWith(QChar(0xFEFF))) line.remove(0, 1);
        line = line.trimmed();
        if (line.isEmpty() || line.startsWith(u';') || line.startsWith(u'#')) continue;
        if (line.startsWith(u'[') && line.endsWith(u']')) {
            section = line.mid(1, line.size() - 2).trimmed();
            continue;
        }
        const qsizetype equals = line.indexOf(u'=');
        if (equals < 0 || section != wantedSection) continue;
        lines.push_back(
            {line.left(equals).trimmed(), withoutQuotes(line.mid(equals + 1).trimmed()), number});
    }
    return lines;
}

// The value of the key as written in one settings file; nothing when the file or the key is
// missing. The last of several lines with the key counts, as with Qt's own reading.
std::optional<DatabaseSetting> valueInFile(const QString& path, const QString& section,
                                           const QString& key) {
    const auto lines = sectionLines(path, section);
    if (!lines) return std::nullopt;
    std::optional<DatabaseSetting> found;
    for (const SectionLine& line : *lines)
        if (line.key == key) found = DatabaseSetting{line.value, path, line.line};
    return found;
}

// Where QSettings keeps the user's settings for the application, or for the whole organisation
// when the application is empty.
QString userSettingsFile(const QString& application) {
    return QSettings(QSettings::NativeFormat, QSettings::UserScope, kOrganisation, application)
        .fileName();
}

#endif

QString where(const QString& key, const DatabaseSetting& setting) {
    const QString place = QStringLiteral("%1/%2 in %3").arg(kSection, key, setting.file);
    return setting.line > 0 ? place + QStringLiteral(", line %1").arg(setting.line) : place;
}

SslMode sslModeSetting() {
    const QString& key = kSslModeKey;
    const auto setting = databaseSetting(key);
    if (!setting || setting->value.trimmed().isEmpty()) return SslMode::Preferred;
    if (const auto mode = sslModeFromName(setting->value)) return *mode;
    throw Error(QStringLiteral("%1: '%2' is no TLS mode; allowed: %3")
                    .arg(where(key, *setting), setting->value, kSslModeNames));
}

// A fingerprint in hexadecimal digits, in pairs separated by colons or all together.
QString fingerprintSetting() {
    const QString& key = kSslFingerprintKey;
    const auto setting = databaseSetting(key);
    if (!setting) return QString();
    const QString digits = QString(setting->value).remove(u':').toLower();
    const bool hex = std::all_of(digits.begin(), digits.end(), [](QChar c) {
        return (c >= u'0' && c <= u'9') || (c >= u'a' && c <= u'f');
    });
    if (hex && (digits.size() == kSha256Digits || digits.size() == kSha1Digits)) return digits;
    if (digits.isEmpty()) return QString();
    throw Error(QStringLiteral("%1: '%2' is no certificate fingerprint; allowed: the SHA-256 "
                               "fingerprint (64 hexadecimal digits, colons allowed) or the SHA-1 "
                               "fingerprint (40 digits)")
                    .arg(where(key, *setting), setting->value));
}

QString pathSetting(const QString& key) {
    const auto setting = databaseSetting(key);
    return setting ? setting->value : QString();
}

bool clearTextPasswordSetting() {
    const QString& key = kAllowClearTextPasswordKey;
    const auto setting = databaseSetting(key);
    if (!setting || setting->value.trimmed().isEmpty()) return false;
    const QString value = setting->value.trimmed();
    if (value.compare(QLatin1String("true"), Qt::CaseInsensitive) == 0) return true;
    if (value.compare(QLatin1String("false"), Qt::CaseInsensitive) == 0) return false;
    throw Error(QStringLiteral("%1: '%2' is neither true nor false")
                    .arg(where(key, *setting), setting->value));
}

// Settings files that exist but cannot be read, and keys of [Database] the program does not
// know: either would pass a setting over without a word.
void requireEverySettingRead() {
#ifndef Q_OS_WIN
    for (const UnreadableFile& file : unreadableDatabaseSettingFiles())
        throw Error(
            QStringLiteral("The settings file %1 cannot be read: %2").arg(file.path, file.reason));
    for (const QString& path : databaseSettingFiles()) {
        const auto lines = sectionLines(path, kSection);
        if (!lines) continue;
        for (const SectionLine& line : *lines) {
            if (kKnownKeys.contains(line.key)) continue;
            throw Error(QStringLiteral("%1, line %2: '%3' is no setting of [%4]; known: %5")
                            .arg(path)
                            .arg(line.line)
                            .arg(line.key, kSection, kKnownKeys.join(QStringLiteral(", "))));
        }
    }
#endif
}

}  // namespace

std::optional<DatabaseSetting> databaseSetting(const QString& key) {
    return programSetting(kSection, key);
}

std::optional<DatabaseSetting> programSetting(const QString& section, const QString& key) {
#ifdef Q_OS_WIN
    // Registry values are texts as they were written.
    const QSettings settings(kOrganisation, kApplication);
    const QString path = section + u'/' + key;
    if (!settings.contains(path)) return std::nullopt;
    return DatabaseSetting{settings.value(path).toString(), settings.fileName()};
#else
    for (const QString& file : databaseSettingFiles())
        if (auto setting = valueInFile(file, section, key)) return setting;
    return std::nullopt;
#endif
}

QStringList databaseSettingFiles() {
#ifdef Q_OS_WIN
    return {};
#else
    if (!hotelConfigFolder().isEmpty()) return {hotelPasswordFile(hotelConfigFolder())};
    QStringList files{userSettingsFile(kApplication), userSettingsFile(QString())};
    for (const QString& folder : systemConfigFolders()) {
        files << folder + u'/' + kOrganisation + u'/' + kApplication + QStringLiteral(".conf");
        files << folder + u'/' + kOrganisation + QStringLiteral(".conf");
    }
    return files;
#endif
}

std::vector<UnreadableFile> unreadableDatabaseSettingFiles() {
    std::vector<UnreadableFile> unreadable;
    for (const QString& path : databaseSettingFiles()) {
        const QFileInfo info(path);
        if (!info.exists()) continue;
        if (info.isDir()) {
            unreadable.push_back({path, QStringLiteral("it is a folder")});
            continue;
        }
        QFile file(path);
        if (file.open(QIODevice::ReadOnly)) continue;
        // The package gives the system-wide file to the group wadrin.
        unreadable.push_back(
            {path, info.isReadable()
                       ? file.errorString()
                       : QStringLiteral("permission denied: is this user in group wadrin?")});
    }
    return unreadable;
}

bool isShippedPassword(const QString& password) {
    // The digest of the value that the package ships, so that the value itself is not in the
    // program.
    static const QByteArray kShipped =
        QByteArrayLiteral("f7a98861205d38b4fb1758ae1ff10bc692b46c1b0ba7806a75dde09d41cf41c6");
    return QCryptographicHash::hash(password.toUtf8(), QCryptographicHash::Sha256).toHex() ==
           kShipped;
}

QString databasePassword() {
    const auto setting = databaseSetting(kPasswordKey);
    return setting ? setting->value : QString();
}

std::optional<DatabaseSetting> databasePasswordSetting() {
    return databaseSetting(kPasswordKey);
}

TlsSettings databaseTlsSettings() {
    TlsSettings tls;
    try {
        requireEverySettingRead();
        tls.mode = sslModeSetting();
        tls.ca = pathSetting(kSslCaKey);
        tls.cert = pathSetting(kSslCertKey);
        tls.key = pathSetting(kSslKeyKey);
        tls.fingerprint = fingerprintSetting();
        tls.allowClearTextPassword = clearTextPasswordSetting();
        tls.serverPublicKey = pathSetting(kServerPublicKeyKey);
        if (tls.mode == SslMode::Disabled && !tls.fingerprint.isEmpty())
            throw Error(QStringLiteral("%1/%2 is checked on an encrypted connection only, and "
                                       "%1/%3 is DISABLED; allowed with a fingerprint: "
                                       "PREFERRED, REQUIRED, VERIFY_CA, VERIFY_IDENTITY")
                            .arg(kSection, kSslFingerprintKey, kSslModeKey));
    } catch (const Error& e) {
        tls.unusable = e.message();
    }
    return tls;
}

}  // namespace wadrin
