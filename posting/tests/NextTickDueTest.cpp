#include <gtest/gtest.h>

#include <string>

#include "base/DateTime.h"
#include "posting/DailyTrigger.h"

namespace wadrin {
namespace {

// 2023-03-14 at a time of day given as HH:MM:SS.mmm.
DateTimeValue at(const std::string& time, int day = 14) {
    const int h = std::stoi(time.substr(0, 2));
    const int m = std::stoi(time.substr(3, 2));
    const int s = std::stoi(time.substr(6, 2));
    const int ms = time.size() > 8 ? std::stoi(time.substr(9, 3)) : 0;
    return datetime::encodeDate(2023, 3, day) + datetime::encodeTime(h, m, s, ms);
}

std::string text(DateTimeValue value) {
    return datetime::toQDateTime(value).toString(QStringLiteral("d HH:mm:ss.zzz")).toStdString();
}

// An idle day wakes the poster at each hour and at the window; inside the window every second
// until the date is posted, then once more at its end; after it each minute until the date is
// posted, the next hour once it is.
TEST(NextTickDue, IsTheNextMomentTheTriggerHasWork) {
    struct Case {
        std::string now;
        bool todayPosted;
        DateTimeValue due;
    };
    const Case cases[] = {
        {"00:00:00.000", false, at("01:00:00")},
        {"09:17:42.311", true, at("10:00:00")},
        {"13:00:00.005", false, at("14:00:00")},
        {"13:59:59.999", false, at("14:00:00")},
        {"13:59:59.999", true, at("14:00:00")},
        // Inside the window, both ends included: every second until posted.
        {"14:00:00.000", false, at("14:00:01")},
        {"14:00:00.005", false, at("14:00:01")},
        {"14:02:30.500", false, at("14:02:31")},
        {"14:04:59.005", false, at("14:05:00")},
        {"14:05:00.000", false, at("14:05:01")},
        // Posted: the end of the window, where the status names the next one.
        {"14:00:00.950", true, at("14:05:01")},
        {"14:05:00.000", true, at("14:05:01")},
        // After the window: each minute until the date is posted (elsewhere, or by hand).
        {"14:05:00.005", false, at("14:06:00")},
        {"14:59:30.000", false, at("15:00:00")},
        {"22:59:59.999", false, at("23:00:00")},
        {"14:05:01.005", true, at("15:00:00")},
        {"20:00:00.005", true, at("21:00:00")},
        // Midnight is the next day's first hour.
        {"23:00:00.005", true, at("00:00:00", 15)},
        {"23:59:59.999", false, at("00:00:00", 15)},
    };
    for (const Case& c : cases) {
        const DateTimeValue due = nextTickDue(at(c.now), c.todayPosted);
        EXPECT_EQ(text(due), text(c.due)) << c.now << (c.todayPosted ? " posted" : " not posted");
        EXPECT_GT(due, at(c.now)) << c.now;
    }
}

// The window's ends belong to it, a millisecond outside does not; its texts and the time of day
// the preview charges at come from the same two moments.
TEST(PostingWindow, IncludesBothEndsAndNamesThem) {
    struct Case {
        std::string time;
        bool contains;
        bool over;
        long long afterOpening;
    };
    const Case cases[] = {
        {"13:59:59.999", false, false, -1},    {"14:00:00.000", true, false, 0},
        {"14:02:30.500", true, false, 150500}, {"14:05:00.000", true, false, 300000},
        {"14:05:00.001", false, true, 300001}, {"23:59:59.999", false, true, 35999999},
    };
    for (const Case& c : cases) {
        const DateTimeValue timeOfDay = datetime::timePart(at(c.time));
        EXPECT_EQ(posting_window::contains(timeOfDay), c.contains) << c.time;
        EXPECT_EQ(posting_window::isOver(timeOfDay), c.over) << c.time;
        EXPECT_EQ(posting_window::millisecondsAfterOpening(timeOfDay), c.afterOpening) << c.time;
    }
    EXPECT_EQ(text(posting_window::opens()), text(datetime::timePart(at("14:00:00"))));
    EXPECT_EQ(text(posting_window::closes()), text(datetime::timePart(at("14:05:00"))));
    EXPECT_EQ(posting_window::spanText().toStdString(), "14:00:00 to 14:05:00");
}

}  // namespace
}  // namespace wadrin
