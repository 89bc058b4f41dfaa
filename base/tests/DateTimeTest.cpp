/*
 * Checks the numeric date-time values, their regional text and the single-byte Arabic code page. A
 * value counts whole days from 30 December 1899, and the time of day is the fraction of a day, so
 * noon is 0.5. The decode and part functions split a value back into its fields.
 */
#include <gtest/gtest.h>

#include "base/CodePage.h"
#include "base/DateTime.h"
#include "base/Regional.h"
#include "support/Windows1256.h"

using namespace wadrin;
using namespace wadrin::datetime;

TEST(DateTime, EncodesAndDecodesAroundTheEpoch) {
    EXPECT_EQ(encodeDate(1899, 12, 30), 0.0);
    // 44999 is 44927 for 1 January 2023, plus 31 + 28 + 13 days.
    EXPECT_EQ(encodeDate(2023, 3, 14), 44999.0);
    EXPECT_EQ(encodeTime(12, 0, 0), 0.5);

    const DateTimeValue v = encodeDate(2023, 3, 14) + encodeTime(23, 59, 59, 999);
    const CivilDateTime c = decode(v);
    EXPECT_EQ(c.year, 2023);
    EXPECT_EQ(c.month, 3);
    EXPECT_EQ(c.day, 14);
    EXPECT_EQ(c.hour, 23);
    EXPECT_EQ(c.minute, 59);
    EXPECT_EQ(c.second, 59);
    EXPECT_EQ(c.millisecond, 999);
    EXPECT_EQ(datePart(v), 44999.0);
    // 23:59:59.999 is one millisecond short of 86400000.
    EXPECT_EQ(millisecondsOfDay(v), 86399999);
    // wholeSeconds drops the 999 ms.
    EXPECT_EQ(millisecondsOfDay(wholeSeconds(v)), 86399000);
    EXPECT_EQ(timePart(v), encodeTime(23, 59, 59, 999));
}

TEST(DateTime, EveryMillisecondOfADaySurvivesTheRoundTrip) {
    const DateTimeValue day = encodeDate(2026, 12, 12);
    // 997 shares no factor with 1000, so the roughly 86,700 steps reach every millisecond
    // remainder within a second.
    for (int ms = 0; ms < 86400000; ms += 997) {
        // The day fraction is inexact as a double, so each value must still round back to its
        // exact millisecond and stay on its own day.
        const DateTimeValue v = day + ms / kMillisecondsPerDay;
        ASSERT_EQ(millisecondsOfDay(v), ms);
        ASSERT_EQ(datePart(v), day);
    }
}

TEST(Regional, DayFirstLocaleFormatsDatesAndTimesWithoutZone) {
    // The tests run with LC_ALL=en_GB.UTF-8.
    const RegionalSettings& r = RegionalSettings::system();
    EXPECT_EQ(r.shortDate(encodeDate(2023, 3, 14)), QStringLiteral("14/03/2023"));
    EXPECT_EQ(r.shortDate(0), QStringLiteral("30/12/1899"));
    EXPECT_EQ(r.longTime(encodeTime(14, 5, 9)), QStringLiteral("14:05:09"));
}

TEST(CodePage, ArabicTravelsAsWindows1256) {
    const QString text = QStringLiteral("ايجار غرفة");
    const std::string bytes = toAnsi(text);
    EXPECT_EQ(bytes, std::string("\xC7\xED\xCC\xC7\xD1\x20\xDB\xD1\xDD\xC9"));
    EXPECT_EQ(fromAnsi(bytes), text);
    // U+4E2D has no byte in the code page and becomes '?'.
    EXPECT_EQ(toAnsi(QStringLiteral("x\u4E2Dy")), "x?y");  // not in the code page
    std::string all;
    for (int b = 0; b < 256; ++b) all.push_back(static_cast<char>(b));
    // All 256 bytes come back unchanged, so no two bytes share a character.
    EXPECT_EQ(toAnsi(fromAnsi(all)), all);
}

// Each byte, the 128 of the upper half above all, against glibc's CP1256 table: a round trip
// alone would pass for any one-to-one table.
TEST(CodePage, EveryByteIsTheCharacterOfTheSystemsWindows1256Table) {
    for (int b = 0; b < 256; ++b) {
        const std::string byte(1, static_cast<char>(b));
        const QString expected = test::windows1256ByIconv(byte);
        // Each byte must stand for exactly one character.
        ASSERT_EQ(expected.size(), 1);
        SCOPED_TRACE(QStringLiteral("byte %1, U+%2")
                         .arg(b, 2, 16, QLatin1Char('0'))
                         .arg(expected.at(0).unicode(), 4, 16, QLatin1Char('0'))
                         .toStdString());
        EXPECT_EQ(fromAnsi(byte), expected);
        EXPECT_EQ(toAnsi(expected), byte);
    }
}
