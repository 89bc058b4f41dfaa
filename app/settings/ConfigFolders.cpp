/*
 * Keeps the --config hotel folder in one function-local static that setHotelConfigFolder writes
 * and the other functions read. It derives the hotel's name and its two file paths from a folder,
 * checks a folder before use, and lists the machine's XDG configuration folders once each.
 */
#include "app/settings/ConfigFolders.h"

#include <QDir>
#include <QFileInfo>

#include "base/Error.h"

namespace wadrin {

namespace {

// Built on first use, so it is empty until a folder is set.
QString& hotelFolder() {
    static QString folder;
    return folder;
}

}  // namespace

QStringList systemConfigFolders() {
#ifdef Q_OS_WIN
    return {};
#else
    // Relative entries are not valid in XDG_CONFIG_DIRS and are skipped, as Qt skips them.
    QStringList folders;
    const QString variable = qEnvironmentVariable("XDG_CONFIG_DIRS");
    // Compared after cleanPath, so "/etc/xdg/" and "/etc/xdg" count once, at the first one's
    // place.
    for (const QString& folder : variable.split(u':', Qt::SkipEmptyParts)) {
        if (!QDir::isAbsolutePath(folder)) continue;
        const QString clean = QDir::cleanPath(folder);
        if (!folders.contains(clean)) folders << clean;
    }
    // An unset variable, or one naming only relative folders, falls back to this default.
    if (folders.isEmpty()) folders << QStringLiteral("/etc/xdg");
    return folders;
#endif
}

const QString& hotelConfigFolder() {
    return hotelFolder();
}

void setHotelConfigFolder(const QString& folder) {
    // Absolute, so that the files named in messages and the single instance's name do not
    // depend on the working folder.
    hotelFolder() = folder.isEmpty() ? QString() : QDir::cleanPath(QDir(folder).absolutePath());
}

QString hotelName() {
    // The last part of the cleaned absolute path: /etc/wadrin-rate/riyadh gives riyadh.
    return hotelFolder().isEmpty() ? QString() : QFileInfo(hotelFolder()).fileName();
}

QString hotelSettingsFile(const QString& folder) {
    return folder + QStringLiteral("/wadrinIP.txt");
}

QString hotelPasswordFile(const QString& folder) {
    return folder + QStringLiteral("/WadrinRate.conf");
}

void checkHotelConfigFolder(const QString& folder) {
    const QFileInfo info(folder);
    if (!info.exists())
        throw Error(
            QStringLiteral("The hotel's settings folder %1 (--config) does not exist").arg(folder));
    if (!info.isDir())
        throw Error(QStringLiteral("The hotel's settings folder %1 (--config) is not a folder")
                        .arg(folder));
    // A folder with a file's name counts as missing; the first lacking file is the one named.
    for (const QString& file : {hotelSettingsFile(folder), hotelPasswordFile(folder)}) {
        const QFileInfo fileInfo(file);
        if (!fileInfo.exists() || fileInfo.isDir())
            throw Error(QStringLiteral("The hotel's settings folder %1 (--config) has no %2")
                            .arg(folder, fileInfo.fileName()));
    }
}

}  // namespace wadrin
