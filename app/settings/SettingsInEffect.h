#pragma once

#include <QString>
#include <QStringList>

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
