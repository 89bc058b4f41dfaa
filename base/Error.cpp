/*
 * Formats error text for the error box and converts text strictly to a 32-bit integer, throwing
 * ConversionError otherwise.
 */
#include "Error.h"

#include <limits>

namespace wadrin {

QString errorBoxText(const QString& message) {
    // A letter or digit is above '.', so "Failed" gets a full stop, while "Done." or "(x)" stays
    // as it is.
    if (!message.isEmpty() && message.back() > QLatin1Char('.')) return message + QLatin1Char('.');
    return message;
}

int toInt32(const QString& text) {
    bool ok = false;
    // Base 10 only, so "0x1A" fails.
    const qlonglong value = text.toLongLong(&ok, 10);
    // toLongLong accepts surrounding blanks; the conversion must not.
    if (!ok || text.isEmpty() || text.front().isSpace() || text.back().isSpace() ||
        value < std::numeric_limits<int>::min() || value > std::numeric_limits<int>::max())
        throw ConversionError(QStringLiteral("'%1' is not a valid integer value").arg(text));
    return static_cast<int>(value);
}

}  // namespace wadrin
