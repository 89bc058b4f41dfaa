/*
 * Reads column values in the type a caller asks for and writes parameter values, converting
 * between the stored kinds. Field reads through a pointer to a Value, which it may own; Parameter
 * writes through a reference into a Value it does not own. Text is kept as bytes in the ANSI code
 * page and converted on each read and each write. Dates and times are numbers: asInteger keeps
 * only the whole part of a date-time, and a DateTime whose time of day is zero shows as its date
 * alone.
 */
#include "Value.h"

#include <QDateTime>
#include <QLocale>
#include <cmath>

#include "base/CodePage.h"
#include "base/Error.h"
#include "base/Regional.h"

namespace wadrin {

namespace {

// Fifteen significant digits in 'g' form, then the dot is replaced by the system's decimal
// separator: 0.5 with a comma separator gives "0,5".
QString formatFloat(double value) {
    QString text = QString::number(value, 'g', 15);
    const QChar separator = RegionalSettings::system().decimalSeparator();
    if (separator != QLatin1Char('.')) text.replace(QLatin1Char('.'), separator);
    return text;
}

}  // namespace

std::int32_t Field::asInteger() const {
    if (isNull()) return 0;
    switch (value_->kind) {
        case ValueKind::Integer:
            return static_cast<std::int32_t>(value_->integer);
        case ValueKind::Float:
            // Rounds to the nearest integer, halves away from zero: 2.5 gives 3 and -2.5 gives -3.
            return static_cast<std::int32_t>(std::llround(value_->number));
        case ValueKind::Date:
        case ValueKind::Time:
        case ValueKind::DateTime:
            // Truncates toward zero, dropping the fraction that holds the time of day: 45000.75
            // gives 45000.
            return static_cast<std::int32_t>(std::trunc(value_->number));
        case ValueKind::String:
            return toInt32(fromAnsi(value_->bytes));
        case ValueKind::Null:
            break;
    }
    return 0;
}

double Field::asFloat() const {
    if (isNull()) return 0.0;
    switch (value_->kind) {
        case ValueKind::Integer:
            return static_cast<double>(value_->integer);
        case ValueKind::String: {
            QString text = fromAnsi(value_->bytes);
            bool ok = false;
            // Reads the C-locale form first, with a dot, then the system locale's form, so "1,5"
            // reads as 1.5 where the system separator is a comma; text that neither reading
            // accepts raises ConversionError.
            double v = text.toDouble(&ok);
            if (!ok) v = QLocale::system().toDouble(text, &ok);
            if (!ok)
                throw ConversionError(
                    QStringLiteral("'%1' is not a valid floating point value").arg(text));
            return v;
        }
        default:
            // Float, Date, Time and DateTime all keep their value in number.
            return value_->number;
    }
}

// Numbers are date-time values already; a text is read in the ISO forms the server writes.
DateTimeValue Field::asDateTime() const {
    // Null gives 0 through asFloat, and an Integer becomes that many whole days.
    if (isNull() || value_->kind != ValueKind::String) return asFloat();
    const QString text = fromAnsi(value_->bytes).trimmed();
    // Tried from the fullest form down: a date with a time, then a date alone, then a time alone;
    // text matching none raises ConversionError.
    const QDateTime dt = QDateTime::fromString(text, Qt::ISODate);
    if (dt.isValid()) return datetime::fromQDateTime(dt);
    const QDate d = QDate::fromString(text, Qt::ISODate);
    if (d.isValid()) return datetime::fromQDate(d);
    const QTime t = QTime::fromString(text, Qt::ISODateWithMs);
    if (t.isValid()) return t.msecsSinceStartOfDay() / datetime::kMillisecondsPerDay;
    throw ConversionError(QStringLiteral("'%1' is not a valid date and time").arg(text));
}

QString Field::asString() const {
    if (isNull()) return QString();
    switch (value_->kind) {
        case ValueKind::String:
            return fromAnsi(value_->bytes);
        case ValueKind::Integer:
            return QString::number(value_->integer);
        case ValueKind::Float:
            return formatFloat(value_->number);
        case ValueKind::Date:
            return RegionalSettings::system().shortDate(value_->number);
        case ValueKind::Time:
            return RegionalSettings::system().longTime(value_->number);
        case ValueKind::DateTime: {
            const auto& r = RegionalSettings::system();
            QString text = r.shortDate(value_->number);
            // A DateTime whose time of day is zero shows as the short date alone; otherwise the
            // long time follows after one blank.
            if (datetime::millisecondsOfDay(value_->number) != 0)
                text += QLatin1Char(' ') + r.longTime(value_->number);
            return text;
        }
        case ValueKind::Null:
            break;
    }
    return QString();
}

void Parameter::setInteger(std::int32_t value) {
    // Each setter replaces the whole Value, so members left over from an earlier kind are reset to
    // zero or empty.
    value_ = Value{ValueKind::Integer, value, 0.0, {}};
}

void Parameter::setString(const QString& value) {
    // Text is converted to the ANSI code page once, when it is bound.
    value_ = Value{ValueKind::String, 0, 0.0, toAnsi(value)};
}

void Parameter::setFloat(double value) {
    value_ = Value{ValueKind::Float, 0, value, {}};
}

void Parameter::setDate(DateTimeValue value) {
    // Only the date part is kept, so a Date parameter carries no time of day; setTime likewise
    // keeps only the time part.
    value_ = Value{ValueKind::Date, 0, datetime::datePart(value), {}};
}

void Parameter::setTime(DateTimeValue value) {
    value_ = Value{ValueKind::Time, 0, datetime::timePart(value), {}};
}

}  // namespace wadrin
