/*
 * Turns dates and times into text under a locale, always with the digits 0 to 9 and without
 * direction marks. RegionalSettings reads the short date and long time formats once, strips the
 * time-zone part from the time format and compiles it into a TimePattern. longTime() uses that
 * pattern, and falls back to QLocale's own formatting passed through withPlainDigits() when
 * compile() refused the format.
 */
#include "Regional.h"

#include <QRegularExpression>
#include <vector>

namespace wadrin {

namespace {

// The long time format without its time-zone part ("t"), which the clock does not show, together
// with brackets around it and the blanks beside it ("H:mm:ss (t)" gives "H:mm:ss").
QString withoutTimeZone(const QString& format) {
    // Matches one or more t's, with optional brackets and the blanks around them. Each match
    // becomes one space and the result is trimmed, so "h:mm:ss t AP" becomes "h:mm:ss AP".
    static const QRegularExpression zone(QStringLiteral("\\s*[(\\[]?t+[)\\]]?\\s*"));
    QString out;
    QString unquoted;
    // Only unquoted runs go through the expression, so a 't' inside quoted text such as 'at' is
    // kept.
    const auto takeUnquoted = [&] {
        out += unquoted.replace(zone, QStringLiteral(" "));
        unquoted.clear();
    };
    bool quoted = false;
    for (QChar c : format) {
        // The quote itself is copied so the result is still a valid format. A doubled quote
        // toggles the state twice and leaves it unchanged.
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

bool isAsciiLetter(QChar c) {
    return (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z');
}

// How many times the character at `at` repeats from there on, at most `most`.
qsizetype repeats(const QString& text, qsizetype at, qsizetype most) {
    qsizetype n = 1;
    while (n < most && at + n < text.size() && text.at(at + n) == text.at(at)) ++n;
    return n;
}

void appendNumber(QString& out, int value, bool padded) {
    // Expects 0 to 99. Padded, 7 gives "07"; unpadded, it gives "7"; 13 gives "13" either way.
    if (padded || value >= 10) out += QChar(u'0' + value / 10);
    out += QChar(u'0' + value % 10);
}

}  // namespace

QString withPlainDigits(const QString& text) {
    QString out;
    out.reserve(text.size());
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text.at(i);
        // Everything below 0x80 passes through unchanged, ASCII digits included; only other
        // characters are checked for marks or digits.
        if (c.unicode() < 0x80) {
            out += c;
        } else if (isBidirectionalMark(c.unicode())) {
            continue;
        } else if (c.isHighSurrogate() && i + 1 < text.size() && text.at(i + 1).isLowSurrogate()) {
            // Digits beyond the basic plane, such as the Adlam ones.
            const char32_t code = QChar::surrogateToUcs4(c, text.at(i + 1));
            if (QChar::isDigit(code)) {
                out += QChar(u'0' + QChar::digitValue(code));
            } else {
                out += c;
                out += text.at(i + 1);
            }
            // Skips the low surrogate that was just handled with its pair. A lone surrogate is not
            // a digit and is copied by the last branch.
            ++i;
        } else if (c.isDigit()) {
            // For example, the Arabic-Indic digit three (U+0663) becomes '3'.
            out += QChar(u'0' + c.digitValue());
        } else {
            out += c;
        }
    }
    return out;
}

std::unique_ptr<const TimePattern> TimePattern::compile(const QString& format,
                                                        const QLocale& locale) {
    auto pattern = std::make_unique<TimePattern>();
    QString literal;
    const auto takeLiteral = [&] {
        if (literal.isEmpty()) return;
        // Quoted and punctuation texts are stored with plain digits too, so no piece gives locale
        // digits.
        pattern->pieces_.push_back({Field::Text, false, withPlainDigits(literal)});
        literal.clear();
    };
    for (qsizetype i = 0; i < format.size();) {
        const QChar c = format.at(i);
        if (c == u'\'') {
            // '' is a quote; 'text' is text, in which '' is a quote.
            if (i + 1 < format.size() && format.at(i + 1) == u'\'') {
                literal += u'\'';
                i += 2;
                continue;
            }
            ++i;
            while (i < format.size()) {
                if (format.at(i) == u'\'') {
                    if (i + 1 < format.size() && format.at(i + 1) == u'\'') {
                        literal += u'\'';
                        i += 2;
                        continue;
                    }
                    ++i;
                    break;
                }
                literal += format.at(i++);
            }
            continue;
        }
        // Non-ASCII letters count as literal text, not as fields.
        if (!isAsciiLetter(c)) {
            literal += c;
            ++i;
            continue;
        }
        takeLiteral();
        // A field takes at most two letters, so "hhh" gives a padded hour followed by an unpadded
        // one.
        const qsizetype n = repeats(format, i, 2);
        switch (c.unicode()) {
            case u'h':
                pattern->pieces_.push_back({Field::Hour, n == 2, {}});
                break;
            case u'H':
                pattern->pieces_.push_back({Field::Hour24, n == 2, {}});
                break;
            case u'm':
                pattern->pieces_.push_back({Field::Minute, n == 2, {}});
                break;
            case u's':
                pattern->pieces_.push_back({Field::Second, n == 2, {}});
                break;
            case u'a':
            case u'A': {
                // A and AP give the texts upper-cased, a and ap lower-cased, Ap and aP as the
                // locale has them.
                const bool withP =
                    i + 1 < format.size() && (format.at(i + 1) == u'p' || format.at(i + 1) == u'P');
                // Without a following p or P, the letter is compared with itself: "A" is
                // upper-case and "a" lower-case. "Ap" and "aP" match neither branch.
                const QChar next = withP ? format.at(i + 1) : c;
                QString am = locale.amText();
                QString pm = locale.pmText();
                if (c == u'A' && next.isUpper()) {
                    am = am.toUpper();
                    pm = pm.toUpper();
                } else if (c == u'a' && next.isLower()) {
                    am = am.toLower();
                    pm = pm.toLower();
                }
                pattern->am_ = withPlainDigits(am);
                pattern->pm_ = withPlainDigits(pm);
                // Set by a designator anywhere in the format, so it also turns h fields that come
                // before it into 12-hour fields.
                pattern->twelveHour_ = true;
                pattern->pieces_.push_back({Field::AmPm, false, {}});
                i += withP ? 2 : 1;
                continue;
            }
            default:
                // A letter such as 'd' or 'z' makes the caller fall back to QLocale formatting.
                return nullptr;
        }
        i += n;
    }
    takeLiteral();
    return pattern;
}

QString TimePattern::format(long long millisecondsOfDay) const {
    const int hour = static_cast<int>(millisecondsOfDay / 3600000);
    const int minute = static_cast<int>(millisecondsOfDay / 60000 % 60);
    const int second = static_cast<int>(millisecondsOfDay / 1000 % 60);
    QString out;
    out.reserve(16);
    for (const Piece& p : pieces_) {
        switch (p.field) {
            case Field::Text:
                out += p.text;
                break;
            case Field::Hour:
                // In 12-hour form, 0 gives 12, 13 gives 1 and 12 stays 12. Without any designator,
                // h writes 0 to 23 like H.
                appendNumber(out, twelveHour_ ? (hour % 12 == 0 ? 12 : hour % 12) : hour, p.padded);
                break;
            case Field::Hour24:
                appendNumber(out, hour, p.padded);
                break;
            case Field::Minute:
                appendNumber(out, minute, p.padded);
                break;
            case Field::Second:
                appendNumber(out, second, p.padded);
                break;
            case Field::AmPm:
                // Hours 0 to 11 take the morning text.
                out += hour < 12 ? am_ : pm_;
                break;
        }
    }
    return out;
}

RegionalSettings::RegionalSettings(const QLocale& locale)
    : locale_(locale),
      shortDateFormat_(locale.dateFormat(QLocale::ShortFormat)),
      longTimeFormat_(withoutTimeZone(locale.timeFormat(QLocale::LongFormat))),
      timePattern_(TimePattern::compile(longTimeFormat_, locale)) {}

RegionalSettings::~RegionalSettings() = default;

const RegionalSettings& RegionalSettings::system() {
    // Built on the first call and kept from then on, so a later change of the system locale is not
    // seen.
    static const RegionalSettings settings(QLocale::system());
    return settings;
}

QString RegionalSettings::shortDate(DateTimeValue value) const {
    return withPlainDigits(locale_.toString(datetime::toQDate(value), shortDateFormat_));
}

QString RegionalSettings::longTime(DateTimeValue value) const {
    if (timePattern_) return timePattern_->format(datetime::millisecondsOfDay(value));
    return withPlainDigits(locale_.toString(datetime::toQTime(value), longTimeFormat_));
}

QChar RegionalSettings::decimalSeparator() const {
    const QString s = locale_.decimalPoint();
    // Only the first character of the locale's decimal point is used, with '.' when it is empty.
    return s.isEmpty() ? QLatin1Char('.') : s.at(0);
}

}  // namespace wadrin
