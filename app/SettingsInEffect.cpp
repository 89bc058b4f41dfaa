/*
 * Gathers the connection settings in effect for a settings file. The file's existence is checked
 * first; then its lines, the password and the TLS settings are read into one SettingsInEffect,
 * along with the file that holds the password. Errors from the readers and converters, such as
 * portFromLine's, propagate to the caller.
 */
#include "app/SettingsInEffect.h"

#include <QSettings>

#include "app/ConnectionSettingsFile.h"
#include "app/DatabaseSetting.h"
#include "db/Errors.h"

namespace wadrin {

SettingsInEffect readSettingsInEffect(const QString& settingsPath) {
    if (!ConnectionSettingsFile(settingsPath).exists())
        throw Error(missingSettingsFileMessage(settingsPlacesLookedAt(settingsPath)));

    SettingsInEffect s;
    s.settingsFile = settingsPath;
    const SettingsLines lines = readSettingsLines(settingsPath);
    s.connection.server = lines.server;
    s.connection.userName = lines.user;
    s.connection.database = databaseFromLine(lines.database);
    s.connection.port = portFromLine(lines.port);
    s.connection.password = databasePassword();
    s.connection.tls = databaseTlsSettings();
    s.passwordFile = passwordSettingFile();
    return s;
}

QStringList settingsPlacesLookedAt(const QString& settingsPath) {
    // A path given explicitly is the only place looked at; the default path stands for the user's
    // path followed by the machine paths, with duplicates dropped.
    if (settingsPath != ConnectionSettingsFile::defaultPath()) return {settingsPath};
    QStringList places{ConnectionSettingsFile::userPath()};
    for (const QString& path : ConnectionSettingsFile::machinePaths())
        if (!places.contains(path)) places << path;
    return places;
}

QString missingSettingsFileMessage(const QStringList& placesLookedAt) {
    return kMissingSettingsFileText + QStringLiteral(" (looked for ") +
           placesLookedAt.join(QStringLiteral(", ")) + u')';
}

QString passwordSettingFile() {
    const QString organisation = QStringLiteral("Wadrin");
    const QString application = QStringLiteral("WadrinRate");
    const QString key = QStringLiteral("Database/Password");
    for (const QSettings::Scope scope : {QSettings::UserScope, QSettings::SystemScope}) {
        for (const QString& app : {application, QString()}) {
            QSettings settings(scope, organisation, app);
            // Without fallbacks each scope and application pair is asked alone, so the file
            // returned is the one that itself holds the key, found in user-then-system,
            // application-then-organisation order.
            settings.setFallbacksEnabled(false);
            if (settings.contains(key)) return settings.fileName();
        }
    }
    return QString();
}

}  // namespace wadrin
