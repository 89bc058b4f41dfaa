/*
 * Turns dates and times into text by the locale's patterns, then rewrites the result with plain
 * digits. The time pattern is computed once in the constructor: its time-zone field and brackets
 * are removed only outside single-quoted literal text. system() builds one instance for the system
 * locale on first use.
 */
#include "Regional.h"

#include <QRegularExpression>

namespace wadrin {

namespace {

// The long time format without its time-zone part ("t"), which the clock does not show, together
// with brackets around it and the blanks beside it ("H:mm:ss (t)" gives "H:mm:ss").
QString withoutTimeZone(const QString& format) {
    // Matches one or more t, an optional bracket on either side and the blanks around them. Each
    // match becomes one space, so the text before and after stays apart, and the final trim drops
    // a space left at either end.
    static const QRegularExpression zone(QStringLiteral("\\s*[(\\[]?t+[)\\]]?\\s*"));
    QString out;
    QString unquoted;
    // Only text outside single quotes is rewritten, so a t inside quoted literal text is kept.
    const auto takeUnquoted = [&] {
        out += unquoted.replace(zone, QStringLiteral(" "));
        unquoted.clear();
    };
    bool quoted = false;
    for (QChar c : format) {
        if (c == QLatin1Char('\'')) {
            if (!quoted) takeUnquoted();
            quoted = !quoted;
            out += c;
        } else if (quoted) {
            out += c;
        } else {
            unquoted += c;
        }
    }
    takeUnquoted();
    return out.trimmed();
}

bool isBidirectionalMark(char16_t c) {
    return c == 0x061C || c == 0x200E || c == 0x200F || (c >= 0x202A && c <= 0x202E) ||
           (c >= 0x2066 && c <= 0x2069);
}

}  // namespace

QString withPlainDigits(const QString& text) {
    QString out;
    out.reserve(text.size());
    for (QChar c : text) {
        // ASCII passes first and unchanged, so the common case needs no digit or mark test.
        if (c.unicode() < 0x80) {
            out += c;
        } else if (isBidirectionalMark(c.unicode())) {
            continue;
        } else if (c.isDigit()) {
            // digitValue gives 0 to 9 for a decimal digit of any script, and that value is added
            // to '0'.
            out += QChar(u'0' + c.digitValue());
        } else {
            out += c;
        }
    }
    return out;
}

RegionalSettings::RegionalSettings(const QLocale& locale)
    : locale_(locale),
      shortDateFormat_(locale.dateFormat(QLocale::ShortFormat)),
      longTimeFormat_(withoutTimeZone(locale.timeFormat(QLocale::LongFormat))) {}

const RegionalSettings& RegionalSettings::system() {
    // A function-local static, built from the system locale on the first call and kept for the
    // life of the program.
    static const RegionalSettings settings(QLocale::system());
    return settings;
}

QString RegionalSettings::shortDate(DateTimeValue value) const {
    return withPlainDigits(locale_.toString(datetime::toQDate(value), shortDateFormat_));
}

QString RegionalSettings::longTime(DateTimeValue value) const {
    return withPlainDigits(locale_.toString(datetime::toQTime(value), longTimeFormat_));
}

QChar RegionalSettings::decimalSeparator() const {
    const QString s = locale_.decimalPoint();
    // An empty decimal point falls back to '.'.
    return s.isEmpty() ? QLatin1Char('.') : s.at(0);
}

}  // namespace wadrin
