// Dates and times under the regional settings of several workstations: the locale's pattern,
// written with the digits 0 to 9 and without bidirectional marks.
#include <gtest/gtest.h>

#include <QLocale>
#include <QTime>
#include <functional>
#include <vector>

#include "base/DateTime.h"
#include "base/Regional.h"

namespace wadrin {
namespace {

using datetime::encodeDate;
using datetime::encodeTime;

TEST(Regional, EveryLocaleWritesItsPatternInPlainDigits) {
    struct Case {
        const char* locale;
        QString date;        // 14 March 2023
        QString dayZero;     // 30 December 1899
        QString afternoon;   // 14:05:09
        QString morning;     // 09:07:03
        QString timeFormat;  // the long time format without its zone
    };
    const Case cases[] = {
        {"en_GB", u"14/03/2023"_qs, u"30/12/1899"_qs, u"14:05:09"_qs, u"09:07:03"_qs,
         u"HH:mm:ss"_qs},
        {"en_US", u"3/14/23"_qs, u"12/30/99"_qs, u"2:05:09 PM"_qs, u"9:07:03 AM"_qs,
         u"h:mm:ss AP"_qs},
        {"de_DE", u"14.03.23"_qs, u"30.12.99"_qs, u"14:05:09"_qs, u"09:07:03"_qs, u"HH:mm:ss"_qs},
        // Arabic-Indic digits and right-to-left marks in Qt's own formatting; the morning and
        // afternoon designators stay Arabic (U+0635, U+0645).
        {"ar_SA", u"14/3/2023"_qs, u"30/12/1899"_qs, u"2:05:09 \u0645"_qs, u"9:07:03 \u0635"_qs,
         u"h:mm:ss AP"_qs},
        {"ar_EG", u"14/3/2023"_qs, u"30/12/1899"_qs, u"2:05:09 \u0645"_qs, u"9:07:03 \u0635"_qs,
         u"h:mm:ss AP"_qs},
        // Persian digits; the zone stands in brackets in the locale's format.
        {"fa_IR", u"2023/3/14"_qs, u"1899/12/30"_qs, u"14:05:09"_qs, u"9:07:03"_qs, u"H:mm:ss"_qs},
        // Bengali digits.
        {"bn_BD", u"14/3/23"_qs, u"30/12/99"_qs, u"2:05:09 PM"_qs, u"9:07:03 AM"_qs,
         u"h:mm:ss AP"_qs},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.locale);
        const RegionalSettings r{QLocale(QString::fromLatin1(c.locale))};
        EXPECT_EQ(r.shortDate(encodeDate(2023, 3, 14)), c.date);
        EXPECT_EQ(r.shortDate(0), c.dayZero);
        EXPECT_EQ(r.longTime(encodeTime(14, 5, 9)), c.afternoon);
        EXPECT_EQ(r.longTime(encodeTime(9, 7, 3)), c.morning);
        EXPECT_EQ(r.longTimeFormat(), c.timeFormat);
    }
}

// The clock's text is put together from the format taken apart once; Qt's own formatting of the
// same format, in plain digits, is the reference: for the long time format of every locale that
// Qt knows, and for formats beyond the locales' own.
TEST(Regional, ClockTextIsQtsFormattingInPlainDigits) {
    std::vector<QTime> times;
    for (int hour = 0; hour < 24; ++hour) {
        times.push_back(QTime(hour, 0, 0));
        times.push_back(QTime(hour, 7, 3, 999));
        times.push_back(QTime(hour, 59, 59, 1));
    }
    const auto expectQtsText = [&](const QLocale& locale, const QString& format,
                                   const std::function<QString(const QTime&)>& text) {
        for (const QTime& t : times) {
            ASSERT_EQ(text(t).toStdString(),
                      withPlainDigits(locale.toString(t, format)).toStdString())
                << locale.name().toStdString() << " \"" << format.toStdString() << "\" "
                << t.toString().toStdString();
        }
    };
    const QList<QLocale> locales =
        QLocale::matchingLocales(QLocale::AnyLanguage, QLocale::AnyScript, QLocale::AnyTerritory);
    ASSERT_GT(locales.size(), 100);
    for (const QLocale& locale : locales) {
        const RegionalSettings r(locale);
        expectQtsText(locale, r.longTimeFormat(), [&](const QTime& t) {
            return r.longTime(t.msecsSinceStartOfDay() / datetime::kMillisecondsPerDay);
        });
    }

    const QStringList formats = {
        u"h:m:s"_qs,      u"hh:mm:ss AP"_qs,      u"H:mm:ss a"_qs,         u"h:mm:ss ap"_qs,
        u"h:mm:ss A"_qs,  u"h:mm Ap"_qs,          u"h:mm aP"_qs,           u"hhh:mmm:sss"_qs,
        u"HH''mm''ss"_qs, u"hh 'o''clock' ap"_qs, u"'h:m' HH:mm"_qs,       u"HH:mm 'open"_qs,
        u"AP h:mm"_qs,    u"\u200FH\u200F:mm"_qs, u"H \u0E19\u0E32 mm"_qs, u""_qs,
    };
    for (const char* name : {"en_US", "ar_SA", "fa_IR", "de_DE"}) {
        const QLocale locale(QString::fromLatin1(name));
        for (const QString& format : formats) {
            const auto pattern = TimePattern::compile(format, locale);
            ASSERT_TRUE(pattern) << format.toStdString();
            expectQtsText(locale, format, [&](const QTime& t) {
                return pattern->format(t.msecsSinceStartOfDay());
            });
        }
        // Fields that the clock never shows are left to Qt.
        for (const QString& format : {u"HH:mm:ss.zzz"_qs, u"dd HH:mm"_qs, u"HH:mm t"_qs})
            EXPECT_FALSE(TimePattern::compile(format, locale)) << format.toStdString();
    }
}

TEST(Regional, DigitsOfEveryScriptBecomePlainAndMarksGo) {
    struct Case {
        QString text;
        QString plain;
    };
    const Case cases[] = {
        {u"\u0661\u0664\u200F/\u0663\u200F/\u0662\u0660\u0662\u0663"_qs, u"14/3/2023"_qs},
        {u"\u06F1\u06F4\u06F0\u06F2/\u06F0\u06F9"_qs, u"1402/09"_qs},
        {u"\u09E7\u09EA:\u09E6\u09EB"_qs, u"14:05"_qs},
        {u"\u0966\u096F"_qs, u"09"_qs},                       // Devanagari
        {u"\U0001E951\U0001E952:\U0001E950"_qs, u"12:0"_qs},  // Adlam, beyond the basic plane
        {u"\U0001F600"_qs, u"\U0001F600"_qs},                 // not a digit: stays
        {u"\u200E\u061C\u202A\u202B\u202C\u202D\u202E\u2066\u2067\u2068\u20693"_qs, u"3"_qs},
        // Letters, the zero-width non-joiner of Persian words and Latin text stay as they are.
        {u"\u0642\u0628\u0644\u200C\u0627\u0632 \u0635 AM 12"_qs,
         u"\u0642\u0628\u0644\u200C\u0627\u0632 \u0635 AM 12"_qs},
        {u""_qs, u""_qs},
    };
    for (const Case& c : cases) EXPECT_EQ(withPlainDigits(c.text), c.plain);
}

}  // namespace
}  // namespace wadrin
