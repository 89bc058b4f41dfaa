#pragma once

#include <QString>
#include <QStringList>

namespace wadrin {

// The machine's configuration folders, most important first: each absolute folder of
// XDG_CONFIG_DIRS in order, or /etc/xdg when it names none. Empty on Windows, where the machine's
// settings live elsewhere.
QStringList systemConfigFolders();

// The one hotel's folder given with --config: it holds that hotel's wadrinIP.txt and
// WadrinRate.conf, which are then used instead of the user's and the machine's files, and nothing
// else is searched. Empty (the default) when the usual places are searched. Set once at start,
// before any setting is read.
const QString& hotelConfigFolder();
void setHotelConfigFolder(const QString& folder);

// The hotel's name in the records: the name of its folder (riyadh for /etc/wadrin-rate/riyadh,
// the instance name of the template units); empty without a folder.
QString hotelName();

// The two files of a hotel's folder.
QString hotelSettingsFile(const QString& folder);
QString hotelPasswordFile(const QString& folder);

// Raises Error naming what is wrong when the folder does not exist or lacks one of its files.
void checkHotelConfigFolder(const QString& folder);

}  // namespace wadrin
