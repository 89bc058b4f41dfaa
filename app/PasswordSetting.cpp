#include "PasswordSetting.h"

#include <QFile>
#include <QSettings>
#include <optional>

namespace wadrin {

namespace {

const QString kOrganisation = QStringLiteral("Wadrin");
const QString kApplication = QStringLiteral("WadrinRate");

#ifndef Q_OS_WIN

const QString kSection = QStringLiteral("Database");
const QString kKey = QStringLiteral("Password");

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

// The password as written in one settings file; nothing when the file or the key is missing.
// The last of several Password lines counts, as with Qt's own reading.
std::optional<QString> passwordInFile(const QString& path) {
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
        if (equals < 0 || section != kSection || line.left(equals).trimmed() != kKey) continue;
        found = withoutQuotes(line.mid(equals + 1).trimmed());
    }
    return found;
}

// Where QSettings keeps the settings of the scope for the application, or for the whole
// organisation when the application is empty.
QString settingsFile(QSettings::Scope scope, const QString& application) {
    return QSettings(QSettings::NativeFormat, scope, kOrganisation, application).fileName();
}

#endif

}  // namespace

QString databasePassword() {
#ifdef Q_OS_WIN
    // Registry values are texts as they were written.
    const QSettings settings(kOrganisation, kApplication);
    return settings.value(QStringLiteral("Database/Password")).toString();
#else
    // The files in the order in which QSettings("Wadrin", "WadrinRate") falls back on them.
    for (const QSettings::Scope scope : {QSettings::UserScope, QSettings::SystemScope}) {
        for (const QString& application : {kApplication, QString()}) {
            if (const auto password = passwordInFile(settingsFile(scope, application)))
                return *password;
        }
    }
    return QString();
#endif
}

}  // namespace wadrin
