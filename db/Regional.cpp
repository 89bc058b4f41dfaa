#include "Regional.h"

namespace wadrin {

namespace {

// The long time format without its time-zone part ("t"), which the clock does not show.
QString withoutTimeZone(const QString& format) {
    QString out;
    bool quoted = false;
    for (QChar c : format) {
        if (c == QLatin1Char('\'')) quoted = !quoted;
        if (!quoted && c == QLatin1Char('t')) continue;
        out += c;
    }
    return out.trimmed();
}

}  // namespace

RegionalSettings::RegionalSettings(const QLocale& locale)
    : locale_(locale),
      shortDateFormat_(locale.dateFormat(QLocale::ShortFormat)),
      longTimeFormat_(withoutTimeZone(locale.timeFormat(QLocale::LongFormat))) {}

const RegionalSettings& RegionalSettings::system() {
    static const RegionalSettings settings(QLocale::system());
    return settings;
}

QString RegionalSettings::shortDate(DateTimeValue value) const {
    return locale_.toString(datetime::toQDate(value), shortDateFormat_);
}

QString RegionalSettings::longTime(DateTimeValue value) const {
    return locale_.toString(datetime::toQTime(value), longTimeFormat_);
}

QChar RegionalSettings::decimalSeparator() const {
    const QString s = locale_.decimalPoint();
    return s.isEmpty() ? QLatin1Char('.') : s.at(0);
}

}  // namespace wadrin
