/*
 * Checks that toInt32 turns exact integer text into its value, down to the 32-bit minimum, and
 * refuses anything else with a ConversionError quoting the text.
 */
#include <gtest/gtest.h>

#include "base/Error.h"

using namespace wadrin;

TEST(Conversion, IntegerTextMustBeExact) {
    EXPECT_EQ(toInt32(QStringLiteral("3307")), 3307);
    EXPECT_EQ(toInt32(QStringLiteral("-2147483648")), -2147483647 - 1);
    for (const char* bad : {"", " 1", "1 ", "12a", "2147483648", "1.5"}) {
        try {
            toInt32(QString::fromLatin1(bad));
            ADD_FAILURE() << "accepted '" << bad << "'";
        } catch (const ConversionError& e) {
            EXPECT_EQ(e.message(), QStringLiteral("'%1' is not a valid integer value").arg(bad));
        }
    }
}
