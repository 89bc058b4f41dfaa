#include <gtest/gtest.h>

#include <chrono>
#include <vector>

#include "base/RepeatedMessages.h"

namespace wadrin {
namespace {

using std::chrono::milliseconds;
using std::chrono::seconds;
const RepeatedMessages::TimePoint t0{};

struct Step {
    const char* text;
    milliseconds at;
    bool said;
    int heldBack;
};

TEST(RepeatedMessages, SaysATextAtMostOnceAMinuteAndCountsWhatItHeldBack) {
    const std::vector<Step> steps = {
        {"down", seconds(0), true, 0},    // first occurrence
        {"down", seconds(1), false, 0},   // within the minute
        {"other", seconds(2), true, 0},   // another text has its own minute
        {"down", seconds(59), false, 0},  //
        {"down", milliseconds(59999), false, 0},
        {"down", seconds(60), true, 3},   // the minute has passed: the three held back
        {"down", seconds(61), false, 0},  // the minute starts again at the saying
        {"other", seconds(62), true, 0},  // nothing held back: said again without a count
        {"down", seconds(200), true, 1},  // long after: the held-back one is still counted
        {"down", seconds(300), true, 0},
    };
    RepeatedMessages messages;
    for (const Step& step : steps) {
        SCOPED_TRACE(testing::Message() << step.text << " at " << step.at.count() << " ms");
        const auto verdict = messages.shouldSay(QString::fromLatin1(step.text), t0 + step.at);
        EXPECT_EQ(bool(verdict), step.said);
        EXPECT_EQ(verdict.heldBack, step.heldBack);
    }
}

TEST(RepeatedMessages, TheQuietMinuteStartsWhenTheBoxThatShowsTheTextCloses) {
    RepeatedMessages messages;
    const QString text = QStringLiteral("down");
    EXPECT_TRUE(messages.shouldSay(text, t0));
    // The caller's box stays open for 90 s, and it asks nothing meanwhile.
    messages.saidUntil(text, t0 + seconds(90));
    EXPECT_FALSE(messages.shouldSay(text, t0 + seconds(100)));
    EXPECT_FALSE(messages.shouldSay(text, t0 + seconds(149)));
    const auto verdict = messages.shouldSay(text, t0 + seconds(150));
    EXPECT_TRUE(verdict);
    EXPECT_EQ(verdict.heldBack, 2);
    // An earlier time does not move the minute back.
    messages.saidUntil(text, t0 + seconds(100));
    EXPECT_FALSE(messages.shouldSay(text, t0 + seconds(209)));
}

TEST(RepeatedMessages, HandsOverTheCountsOfBurstsThatEnded) {
    RepeatedMessages messages;
    const QString a = QStringLiteral("a"), b = QStringLiteral("b"), c = QStringLiteral("c");
    messages.shouldSay(a, t0);
    messages.shouldSay(a, t0 + seconds(1));
    messages.shouldSay(a, t0 + seconds(2));
    messages.shouldSay(b, t0);
    messages.shouldSay(c, t0 + seconds(30));
    messages.shouldSay(c, t0 + seconds(31));
    EXPECT_TRUE(messages.takeHeldBack(t0 + seconds(59)).isEmpty());
    const auto taken = messages.takeHeldBack(t0 + seconds(60));
    ASSERT_EQ(taken.size(), 1);
    EXPECT_EQ(taken[0].first, a);
    EXPECT_EQ(taken[0].second, 2);
    // Taken means forgotten: the next occurrence is said without the count.
    EXPECT_EQ(messages.shouldSay(a, t0 + seconds(61)).heldBack, 0);
    EXPECT_EQ(messages.takeHeldBack(t0 + seconds(90)).size(), 1);  // c
}

}  // namespace
}  // namespace wadrin
