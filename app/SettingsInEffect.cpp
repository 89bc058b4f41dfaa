#include "app/SettingsInEffect.h"

#include <QSettings>

#include "app/ConnectionSettingsFile.h"
#include "app/DatabaseSetting.h"
#include "db/Errors.h"

namespace wadrin {

SettingsInEffect readSettingsInEffect(const QString& settingsPath) {
    ConnectionSettingsFile file(settingsPath);
    if (!file.exists()) throw Error(kMissingSettingsFileText);

    SettingsInEffect s;
    s.settingsFile = settingsPath;
    file.open();
    s.connection.server = file.readLine();
    s.connection.userName = file.readLine();
    for (int unused = 3; unused <= 6; ++unused) file.readLine();
    const QString databaseLine = file.readLine();
    const QString portLine = file.readLine();
    file.close();
    s.connection.database = databaseFromLine(databaseLine);
    s.connection.port = portFromLine(portLine);
    s.connection.password = databasePassword();
    s.connection.tls = databaseTlsSettings();
    s.passwordFile = passwordSettingFile();
    return s;
}

QString passwordSettingFile() {
    const QString organisation = QStringLiteral("Wadrin");
    const QString application = QStringLiteral("WadrinRate");
    const QString key = QStringLiteral("Database/Password");
    for (const QSettings::Scope scope : {QSettings::UserScope, QSettings::SystemScope}) {
        for (const QString& app : {application, QString()}) {
            QSettings settings(scope, organisation, app);
            settings.setFallbacksEnabled(false);
            if (settings.contains(key)) return settings.fileName();
        }
    }
    return QString();
}

}  // namespace wadrin
