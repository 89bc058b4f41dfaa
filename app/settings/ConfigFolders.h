#pragma once

#include <QStringList>

namespace wadrin {

// The machine's configuration folders, most important first: each absolute folder of
// XDG_CONFIG_DIRS in order, or /etc/xdg when it names none. Empty on Windows, where the machine's
// settings live elsewhere.
QStringList systemConfigFolders();

}  // namespace wadrin
