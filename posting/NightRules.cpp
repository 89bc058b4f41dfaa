#include "posting/NightRules.h"

#include <algorithm>
#include <cmath>
#include <cstdint>

namespace wadrin::rules {

namespace {

// A guest who entered on the posting date between these times (both included) has had no night
// yet: that room is not charged for the date.
constexpr long long kMorningLimit = (6 * 60 * 60) * 1000LL;                    // 06:00:00
constexpr long long kAfternoonLimit = (13 * 60 * 60 + 59 * 60 + 59) * 1000LL;  // 13:59:59

// The value in milliseconds, whole days and sign included.
long long totalMilliseconds(DateTimeValue value) {
    return std::llround(value * datetime::kMillisecondsPerDay);
}

// From midnight to six in the morning, both ends included, a charge is a late entry.
constexpr long long kLateEntryEndMs = 6LL * 60 * 60 * 1000;

const QString kNormalPrefix = QStringLiteral("ايجار غرفة رقم");
const QString kLateEntryPrefix = QStringLiteral("دخول متأخر لغرفة ");
const QString kForDay = QStringLiteral("ليوم ");

// n / 2^shift rounded to the nearest integer, a tie going to the even one (1 <= shift <= 63).
std::uint64_t shiftRoundHalfEven(std::uint64_t n, int shift) {
    const std::uint64_t quotient = n >> shift;
    const std::uint64_t remainder = n - (quotient << shift);
    const std::uint64_t half = std::uint64_t(1) << (shift - 1);
    if (remainder > half || (remainder == half && (quotient & 1) != 0)) return quotient + 1;
    return quotient;
}

// n / 10 rounded to the nearest integer, a tie going to the even one.
std::uint64_t tenthRoundHalfEven(std::uint64_t n) {
    const std::uint64_t quotient = n / 10;
    const std::uint64_t remainder = n % 10;
    if (remainder > 5 || (remainder == 5 && (quotient & 1) != 0)) return quotient + 1;
    return quotient;
}

}  // namespace

bool isRentDue(DateTimeValue entryDate, DateTimeValue postingDate, DateTimeValue earliestEntry) {
    if (entryDate != postingDate) return true;
    const long long entry = totalMilliseconds(earliestEntry);
    return entry < kMorningLimit || entry > kAfternoonLimit;
}

int chargedPersons(int occupancy) {
    return std::max(1, occupancy);
}

const char* basePriceColumn(int persons) {
    switch (persons) {
        case 2:
            return "Price2";
        case 3:
            return "Price3";
        case 4:
            return "Price4";
        case 5:
            return "Price5";
        default:
            return persons >= 6 ? "Price6" : "Price";
    }
}

const char* agencyPriceColumn(int persons) {
    return persons == 1 ? "Price1" : "Price2";
}

ChargeAmount chargeFor(const FoundPrices& prices) {
    ChargeAmount charge{prices.base, 0};
    if (prices.agency) charge.amount = *prices.agency;
    if (prices.cash) charge = {*prices.cash, 1};
    if (prices.masterAccount) charge = {*prices.masterAccount, 1};
    return charge;
}

bool isLateEntry(DateTimeValue timeOfDay) {
    const long long ms = datetime::millisecondsOfDay(timeOfDay);
    return ms >= 0 && ms <= kLateEntryEndMs;
}

QString chargeDescription(bool lateEntry, int roomNo, const QString& postingDate) {
    return (lateEntry ? kLateEntryPrefix : kNormalPrefix) + QStringLiteral(" ") +
           QString::number(roomNo) + QStringLiteral(" ") + kForDay + postingDate;
}

bool takesLedgerLine(int serviceCode) {
    return (serviceCode >= 1 && serviceCode <= 49) || serviceCode == 55 || serviceCode == 56;
}

double ledgerDebit(double amount) {
    if (!std::isfinite(amount)) return amount;
    // From 2^52 on every double is a whole number, which both roundings leave as it is.
    if (std::fabs(amount) >= 4503599627370496.0) return amount;

    // amount = mantissa * 2^-shift exactly, with a 53-bit integer mantissa; shift >= 1 here,
    // since the amount is below 2^52.
    int exponent = 0;
    const double fraction = std::frexp(std::fabs(amount), &exponent);
    const auto mantissa = static_cast<std::uint64_t>(std::ldexp(fraction, 53));
    const int shift = 53 - exponent;

    // amount * 10000 = mantissa * 625 * 2^(4 - shift), and mantissa * 625 < 2^63 fits in 64 bits.
    std::uint64_t thousandths = 0;
    if (shift <= 3) {
        // Whole eighths at most: ten-thousandths and thousandths are both exact.
        thousandths = (mantissa * 125) << (3 - shift);
    } else {
        const std::uint64_t scaled = mantissa * 625;
        const int scaleShift = shift - 4;
        // From a shift of 64 on the value is below half a ten-thousandth.
        const std::uint64_t tenThousandths = scaleShift == 0 ? scaled
                                             : scaleShift >= 64
                                                 ? 0
                                                 : shiftRoundHalfEven(scaled, scaleShift);
        thousandths = tenthRoundHalfEven(tenThousandths);
    }
    if (thousandths == 0) return 0.0;  // no negative zero in the ledger
    const double debit = static_cast<double>(thousandths) / 1000.0;
    return amount < 0 ? -debit : debit;
}

}  // namespace wadrin::rules
