#pragma once

#include <QString>
#include <QStringList>

#include "app/settings/ConnectionSettingsFile.h"
#include "db/Connection.h"

namespace wadrin {

// The connection settings a command runs with, and where they came from: the same settings file
// and password setting as the poster.
struct SettingsInEffect {
    QString settingsFile;
    // The file (the registry key on Windows) that holds the password setting; empty when none
    // holds it and the password is empty.
    QString passwordFile;
    ConnectionSettings connection;
};

// The connection settings that the settings files give, built in two steps, the way start-up
// and every command take them. First what every connection takes from the program's settings,
// with or without a connection settings file: the password (passwordFile, when given, receives the
// file that holds it, empty when none does) and the TLS settings.
void takeStoredSettings(ConnectionSettings& settings, QString* passwordFile = nullptr);
// Then the lines of the connection settings file: server, user, database and last the port, whose
// line raises ConversionError when it is no number, leaving the others taken.
void takeSettingsLines(const SettingsLines& lines, ConnectionSettings& settings);

// The settings of the connection settings file at the path and the password setting. Raises
// Error with missingSettingsFileMessage() when the file is missing, and the file's own errors.
SettingsInEffect readSettingsInEffect(const QString& settingsPath);

// The same, for settings that replace working ones: raises Error also where a password settings
// file exists but cannot be read, or the TLS settings cannot be used, so that nothing is taken
// that would fail every connection or quietly drop the password.
SettingsInEffect readUsableSettingsInEffect(const QString& settingsPath);

inline const QString kMissingSettingsFileText = QStringLiteral("wadrinIP File does not exist");

// Where a settings file at the path was looked for: the user's own file and the machine's when
// the path is the one in effect for this user (ConnectionSettingsFile::defaultPath()), else the
// path alone.
QStringList settingsPlacesLookedAt(const QString& settingsPath);

// kMissingSettingsFileText followed by the places looked at.
QString missingSettingsFileMessage(const QStringList& placesLookedAt);

}  // namespace wadrin
