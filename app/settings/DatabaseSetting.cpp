#include "app/settings/DatabaseSetting.h"

#include <QCryptographicHash>
#include <QFile>
#include <QFileInfo>
#include <QSettings>
#include <algorithm>

#include "app/settings/ConfigFolders.h"
#include "db/Errors.h"

namespace wadrin {

namespace {

const QString kOrganisation = QStringLiteral("Wadrin");
const QString kApplication = QStringLiteral("WadrinRate");
const QString kSection = QStringLiteral("Database");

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

// The value of the key as written in one settings file; nothing when the file or the key is
// missing. The last of several lines with the key counts, as with Qt's own reading.
std::optional<QString> valueInFile(const QString& path, const QString& key) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) return std::nullopt;
    std::optional<QString> found;
    QString section;
    bool firstLine = true;
    while (!file.atEnd()) {
        QString line = QString::fromUtf8(file.readLine());
        if (firstLine && line.startsWith(QChar(0xFEFF))) line.remove(0, 1);
        firstLine = false;
        line = line.trimmed();
        if (line.isEmpty() || line.startsWith(u';') || line.startsWith(u'#')) continue;
        if (line.startsWith(u'[') && line.endsWith(u']')) {
            section = line.mid(1, line.size() - 2).trimmed();
            continue;
        }
        const qsizetype equals = line.indexOf(u'=');
        if (equals < 0 || section != kSection || line.left(equals).trimmed() != key) continue;
        found = withoutQuotes(line.mid(equals + 1).trimmed());
    }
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
    return QStringLiteral("%1/%2 in %3").arg(kSection, key, setting.file);
}

SslMode sslModeSetting() {
    const QString key = QStringLiteral("SslMode");
    const auto setting = databaseSetting(key);
    if (!setting || setting->value.trimmed().isEmpty()) return SslMode::Preferred;
    if (const auto mode = sslModeFromName(setting->value)) return *mode;
    throw Error(QStringLiteral("%1: '%2' is no TLS mode; allowed: %3")
                    .arg(where(key, *setting), setting->value, kSslModeNames));
}

// A fingerprint in hexadecimal digits, in pairs separated by colons or all together.
QString fingerprintSetting() {
    const QString key = QStringLiteral("SslFingerprint");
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

}  // namespace

std::optional<DatabaseSetting> databaseSetting(const QString& key) {
#ifdef Q_OS_WIN
    // Registry values are texts as they were written.
    const QSettings settings(kOrganisation, kApplication);
    const QString path = kSection + u'/' + key;
    if (!settings.contains(path)) return std::nullopt;
    return DatabaseSetting{settings.value(path).toString(), settings.fileName()};
#else
    for (const QString& file : databaseSettingFiles())
        if (auto value = valueInFile(file, key)) return DatabaseSetting{*value, file};
    return std::nullopt;
#endif
}

QStringList databaseSettingFiles() {
#ifdef Q_OS_WIN
    return {};
#else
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
        QFile file(path);
        if (!info.isFile() || file.open(QIODevice::ReadOnly)) continue;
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
    const auto setting = databaseSetting(QStringLiteral("Password"));
    return setting ? setting->value : QString();
}

TlsSettings databaseTlsSettings() {
    TlsSettings tls;
    try {
        tls.mode = sslModeSetting();
        tls.ca = pathSetting(QStringLiteral("SslCa"));
        tls.cert = pathSetting(QStringLiteral("SslCert"));
        tls.key = pathSetting(QStringLiteral("SslKey"));
        tls.fingerprint = fingerprintSetting();
        if (tls.mode == SslMode::Disabled && !tls.fingerprint.isEmpty())
            throw Error(QStringLiteral("%1/SslFingerprint is checked on an encrypted connection "
                                       "only, and %1/SslMode is DISABLED; allowed with a "
                                       "fingerprint: PREFERRED, REQUIRED, VERIFY_CA, "
                                       "VERIFY_IDENTITY")
                            .arg(kSection));
    } catch (const Error& e) {
        tls.unusable = e.message();
    }
    return tls;
}

}  // namespace wadrin
