// The rules of the amount, the wording and the ledger line of one night's rent, as tables.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <iomanip>
#include <optional>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "posting/NightRules.h"

namespace wadrin::rules {
namespace {

DateTimeValue at(int h, int m, int s, int ms = 0) {
    return datetime::encodeTime(h, m, s, ms);
}

TEST(ChargeRules, PersonsAndPriceColumnsFollowTheOccupancy) {
    struct Case {
        int occupancy;
        int persons;
        std::string baseColumn;
        std::string agencyColumn;
    };
    const Case cases[] = {
        {-3, 1, "Price", "Price1"},   {0, 1, "Price", "Price1"},  {1, 1, "Price", "Price1"},
        {2, 2, "Price2", "Price2"},   {3, 3, "Price3", "Price2"}, {4, 4, "Price4", "Price2"},
        {5, 5, "Price5", "Price2"},   {6, 6, "Price6", "Price2"}, {7, 7, "Price6", "Price2"},
        {12, 12, "Price6", "Price2"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.occupancy);
        const int persons = chargedPersons(c.occupancy);
        EXPECT_EQ(persons, c.persons);
        EXPECT_EQ(basePriceColumn(persons), c.baseColumn);
        EXPECT_EQ(agencyPriceColumn(persons), c.agencyColumn);
    }
    // A count below one that reaches the price lookup is charged as one person.
    EXPECT_EQ(std::string(basePriceColumn(0)), "Price");
}

TEST(ChargeRules, TheLastSpecialPriceFoundWinsAndOnlyCashOrMasterSetTheFlag) {
    struct Case {
        const char* what;
        FoundPrices found;
        double amount;
        int flag;
    };
    const Case cases[] = {
        {"base price only", {80, {}, {}, {}}, 80, 0},
        {"agency price", {80, 65, {}, {}}, 65, 0},
        {"an agency price of 0 is a price", {80, 0.0, {}, {}}, 0, 0},
        {"cash over agency", {80, 65, 75.5, {}}, 75.5, 1},
        {"cash of 0", {80, {}, 0.0, {}}, 0, 1},
        {"master account over cash and agency", {80, 65, 75.5, 120}, 120, 1},
        {"master account alone", {80, {}, {}, 99}, 99, 1},
        {"master account lower than the rest", {80, 90, 95, 10}, 10, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const ChargeAmount charge = chargeFor(c.found);
        EXPECT_EQ(charge.amount, c.amount);
        EXPECT_EQ(charge.specialPriceFlag, c.flag);
    }
}

TEST(ChargeRules, LateEntryRunsFromMidnightToSixBothIncluded) {
    struct Case {
        DateTimeValue time;
        bool late;
    };
    const Case cases[] = {
        {at(0, 0, 0), true},
        {at(3, 30, 0), true},
        {at(6, 0, 0), true},
        {at(6, 0, 0, 1), false},
        {at(14, 0, 0), false},
        {at(23, 59, 59, 999), false},
        {datetime::encodeDate(2023, 3, 14) + at(5, 0, 0), true},  // the date part does not count
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << std::setprecision(17) << c.time);
        EXPECT_EQ(isLateEntry(c.time), c.late);
    }
}

TEST(ChargeRules, DescriptionNamesTheBranchTheRoomAndTheDate) {
    // The texts as their UTF-16 code units, written out independently of the program's own.
    const QString normal = QString::fromUtf16(
        u"\u0627\u064A\u062C\u0627\u0631 \u063A\u0631\u0641\u0629 \u0631\u0642\u0645");
    const QString late = QString::fromUtf16(
        u"\u062F\u062E\u0648\u0644 \u0645\u062A\u0623\u062E\u0631 \u0644\u063A\u0631\u0641\u0629 ");
    const QString forDay = QString::fromUtf16(u"\u0644\u064A\u0648\u0645 ");
    const QString date = QStringLiteral("14/03/2023");

    EXPECT_EQ(chargeDescription(false, 105, date),
              normal + QStringLiteral(" 105 ") + forDay + date);
    // The late-entry prefix ends in a blank: two blanks stand before the room number.
    EXPECT_EQ(chargeDescription(true, 105, date), late + QStringLiteral(" 105 ") + forDay + date);
    EXPECT_EQ(chargeDescription(false, -7, date), normal + QStringLiteral(" -7 ") + forDay + date);
}

TEST(ChargeRules, LedgerTakesRoomRentAndTheOtherKnownServiceCodesOnly) {
    const std::pair<int, bool> cases[] = {{0, false},  {1, true},   {49, true},
                                          {50, false}, {54, false}, {55, true},
                                          {56, true},  {57, false}, {-1, false}};
    for (const auto& [code, taken] : cases) {
        SCOPED_TRACE(code);
        EXPECT_EQ(takesLedgerLine(code), taken);
    }
}

TEST(ChargeRules, LedgerRoundsToFourThenThreeDecimalsFromTheExactValueTiesToEven) {
    struct Case {
        double amount;
        double debit;
    };
    const Case cases[] = {
        {100.12345, 100.124},  // a hair above ...12345: 100.1235, then 100.124
        {2.0005, 2.000},       // 2.0005, then a tie that goes to the even 2.000
        {2.0015, 2.002},       // 2.0015, then a tie that goes to the even 2.002
        {150, 150.000},
        {2.00149999, 2.002},  // 2.0015 first, so not 2.001
        {0.00745, 0.008},     // stored a hair above 0.00745: a floating multiply gives 74
        {0.01655, 0.016},     // stored a hair below 0.01655: a floating multiply gives 166
        {1.00045, 1.000},
        {123456.78905, 123456.789},
        {-2.0015, -2.002},
        {0.00005, 0.000},
        {0.0, 0.0},
        {9007199254740992.0, 9007199254740992.0},    // already a whole number
        {4503599627370495.5, 4503599627370495.5},    // the largest with a fraction: exact halves
        {562949953421311.875, 562949953421311.875},  // eighths are exact in thousandths
        {1e-300, 0.0},
        {-1e-300, 0.0},                 // no negative zero
        {0.00004999999999999999, 0.0},  // below half a ten-thousandth
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << std::setprecision(17) << c.amount);
        const double debit = ledgerDebit(c.amount);
        EXPECT_EQ(debit, c.debit);
        EXPECT_EQ(std::signbit(debit), std::signbit(c.debit));
    }
}

// The same two roundings done on the decimal digits of the amount's exact value, which the C
// library prints in full.
double roundedOnDigits(double amount) {
    std::vector<char> buffer(1200);
    std::snprintf(buffer.data(), buffer.size(), "%.1100f", std::fabs(amount));
    const std::string text(buffer.data());
    const std::size_t point = text.find('.');
    std::string kept = text.substr(0, point) + text.substr(point + 1, 4);  // ten-thousandths
    const std::string rest = text.substr(point + 5);
    const bool aboveHalf =
        rest[0] > '5' || (rest[0] == '5' && rest.find_first_not_of('0', 1) != std::string::npos);
    const bool half = rest[0] == '5' && !aboveHalf;
    const auto increment = [](std::string& digits) {
        for (std::size_t i = digits.size(); i-- > 0;) {
            if (digits[i] != '9') {
                ++digits[i];
                return;
            }
            digits[i] = '0';
        }
        digits.insert(digits.begin(), '1');
    };
    if (aboveHalf || (half && (kept.back() - '0') % 2 == 1)) increment(kept);
    const char last = kept.back();
    kept.pop_back();  // thousandths
    if (last > '5' || (last == '5' && (kept.back() - '0') % 2 == 1)) increment(kept);
    const std::string decimal =
        kept.substr(0, kept.size() - 3) + "." + kept.substr(kept.size() - 3);
    const double debit = std::strtod(decimal.c_str(), nullptr);
    return debit == 0.0 ? 0.0 : (amount < 0 ? -debit : debit);
}

TEST(ChargeRules, LedgerRoundingAgreesWithRoundingTheDecimalDigits) {
    std::mt19937_64 random(20230314);
    std::uniform_int_distribution<long long> cents(0, 100000000000LL);
    std::uniform_int_distribution<int> nudge(-2, 2);
    std::uniform_real_distribution<double> anyAmount(-1e9, 1e9);
    for (int i = 0; i < 100000; ++i) {
        double amount = 0.0;
        if (i % 2 == 0) {
            // Amounts on or next to a tie of the fifth decimal, where the roundings differ.
            amount = static_cast<double>(cents(random)) / 100000.0;
            for (int n = nudge(random); n != 0; n += n > 0 ? -1 : 1)
                amount = std::nextafter(amount, n > 0 ? 1e300 : -1e300);
        } else {
            amount = anyAmount(random);
        }
        const double expected = roundedOnDigits(amount);
        ASSERT_EQ(ledgerDebit(amount), expected) << std::setprecision(17) << amount;
    }
}

}  // namespace
}  // namespace wadrin::rules
