/*
 * Builds the connection settings a command runs with. readSettingsInEffect checks that the
 * connection settings file exists, copies its lines, then adds the stored password and TLS
 * settings and records the file the password came from. readUsableSettingsInEffect adds stricter
 * checks on top. settingsPlacesLookedAt and missingSettingsFileMessage build the text shown when
 * the file is missing.
 */
#include "app/settings/SettingsInEffect.h"

#include "app/settings/ConfigFolders.h"
#include "app/settings/DatabaseSetting.h"
#include "base/Error.h"

namespace wadrin {

void takeStoredSettings(ConnectionSettings& settings, QString* passwordFile) {
    const auto password = databasePasswordSetting();
    settings.password = password ? password->value : QString();
    if (passwordFile) *passwordFile = password ? password->file : QString();
    // databaseTlsSettings catches its own Errors into tls.unusable; only
    // readUsableSettingsInEffect turns that text into a raised Error.
    settings.tls = databaseTlsSettings();
}

void takeSettingsLines(const SettingsLines& lines, ConnectionSettings& settings) {
    settings.server = lines.server;
    settings.userName = lines.user;
    settings.database = databaseFromLine(lines.database);
    settings.port = portFromLine(lines.port);
}

SettingsInEffect readSettingsInEffect(const QString& settingsPath) {
    if (!ConnectionSettingsFile(settingsPath).exists())
        throw Error(missingSettingsFileMessage(settingsPlacesLookedAt(settingsPath)));

    SettingsInEffect s;
    s.settingsFile = settingsPath;
    const SettingsLines lines = readSettingsLines(settingsPath);
    takeSettingsLines(lines, s.connection);
    takeStoredSettings(s.connection, &s.passwordFile);
    return s;
}

SettingsInEffect readUsableSettingsInEffect(const QString& settingsPath) {
    SettingsInEffect s = readSettingsInEffect(settingsPath);
    const std::vector<UnreadableFile> unreadable = unreadableDatabaseSettingFiles();
    // This check comes before tls.unusable so the unreadable file is reported with its own reason;
    // when several are unreadable, only the first is named.
    if (!unreadable.empty())
        throw Error(QStringLiteral("%1 cannot be read: %2")
                        .arg(unreadable.front().path, unreadable.front().reason));
    if (!s.connection.tls.unusable.isEmpty()) throw Error(s.connection.tls.unusable);
    return s;
}

QStringList settingsPlacesLookedAt(const QString& settingsPath) {
    // With a hotel configuration folder, or a path other than the default, only that path was
    // searched. Otherwise the list is the user's path, then each machine path that is not already
    // in it.
    if (!hotelConfigFolder().isEmpty() || settingsPath != ConnectionSettingsFile::defaultPath())
        return {settingsPath};
    QStringList places{ConnectionSettingsFile::userPath()};
    for (const QString& path : ConnectionSettingsFile::machinePaths())
        if (!places.contains(path)) places << path;
    return places;
}

QString missingSettingsFileMessage(const QStringList& placesLookedAt) {
    return kMissingSettingsFileText + QStringLiteral(" (looked for ") +
           placesLookedAt.join(QStringLiteral(", ")) + u')';
}

}  // namespace wadrin
