#pragma once

#include <QString>
#include <QTimeZone>
#include <optional>

namespace wadrin {

// The hotel's settings folder (--config, empty for the user's and the machine's files) and its
// time zone, before any setting is read: the clock runs in the hotel's zone, and the system log
// names the hotel. Every line of the settings files is checked first (requireKnownSettings()).
// Gives the error that keeps the program from starting, or an empty text.
QString prepareHotel(const QString& configFolder, std::optional<QTimeZone>& zone);

}  // namespace wadrin
