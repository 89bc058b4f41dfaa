#include "PasswordSetting.h"

#include <QSettings>

namespace wadrin {

QString databasePassword() {
    const QSettings settings(QStringLiteral("Wadrin"), QStringLiteral("WadrinRate"));
    return settings.value(QStringLiteral("Database/Password")).toString();
}

}  // namespace wadrin
