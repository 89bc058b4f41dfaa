#include "posting/NightRules.h"

#include <cmath>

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

}  // namespace

bool isRentDue(DateTimeValue entryDate, DateTimeValue postingDate, DateTimeValue earliestEntry) {
    if (entryDate != postingDate) return true;
    const long long entry = totalMilliseconds(earliestEntry);
    return entry < kMorningLimit || entry > kAfternoonLimit;
}

}  // namespace wadrin::rules
