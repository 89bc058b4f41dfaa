#include "app/settings/ConfigFolders.h"

#include <QDir>

namespace wadrin {

QStringList systemConfigFolders() {
#ifdef Q_OS_WIN
    return {};
#else
    // Relative entries are not valid in XDG_CONFIG_DIRS and are skipped, as Qt skips them.
    QStringList folders;
    const QString variable = qEnvironmentVariable("XDG_CONFIG_DIRS");
    for (const QString& folder : variable.split(u':', Qt::SkipEmptyParts)) {
        if (!QDir::isAbsolutePath(folder)) continue;
        const QString clean = QDir::cleanPath(folder);
        if (!folders.contains(clean)) folders << clean;
    }
    if (folders.isEmpty()) folders << QStringLiteral("/etc/xdg");
    return folders;
#endif
}

}  // namespace wadrin
