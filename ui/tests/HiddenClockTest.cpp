// The clock of a hidden window: the ticks go on, and post the day when its window comes; when the
// window shows again its clock shows the time of the latest tick at once, not the time from
// before it was hidden.
#include <gtest/gtest.h>

#include <QApplication>
#include <QTest>

#include "support/FakeClock.h"
#include "support/HotelRows.h"
#include "support/PostingInternals.h"
#include "support/TemporaryHome.h"
#include "support/TestDatabase.h"
#include "ui/PosterWindow.h"

namespace wadrin {
namespace {

const auto* const kHome = ::testing::AddGlobalTestEnvironment(new test::TemporaryHomeEnvironment);

TEST(HiddenClock, ShowsTheLatestTickWhenTheWindowShowsAgain) {
    test::ScratchDatabase db(test::currentTestName());
    test::FixedClock clock;
    clock.set(2023, 3, 14, 10, 30, 0);
    PostingSystem posting(clock);
    PosterWindow form(posting);
    form.clockTimer.stop();
    test::useDatabase(form.posting(), db);
    form.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&form));

    form.tick();
    EXPECT_EQ(form.clockLabel->text(), QStringLiteral("10:30:00"));

    // Every close request hides the window; the poster ticks on without it.
    form.close();
    ASSERT_FALSE(form.isVisible());
    for (int second = 1; second <= 5; ++second) {
        clock.set(2023, 3, 14, 10, 30, second);
        form.tick();
    }

    form.show();
    EXPECT_EQ(form.clockLabel->text(), QStringLiteral("10:30:05"));
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&form));

    // Shown again, every tick shows its time at once.
    clock.set(2023, 3, 14, 10, 30, 6);
    form.tick();
    EXPECT_EQ(form.clockLabel->text(), QStringLiteral("10:30:06"));
}

TEST(HiddenClock, TheWindowsOwnTimerPostsTheDayWhileTheWindowIsHidden) {
    test::ScratchDatabase db(test::currentTestName());
    db.exec(test::priceRowsSql({{.room = 105, .prices = {50, 80}}}) + ";" +
            test::residentRowsSql({{.room = 105, .persons = 2, .invoice = 1050}}));
    test::FixedClock clock;
    clock.set(2023, 3, 14, 13, 59, 58);
    PostingSystem posting(clock);
    PosterWindow form(posting);
    test::useDatabase(form.posting(), db);
    ASSERT_TRUE(form.clockTimer.isActive());
    form.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&form));
    ASSERT_TRUE(QTest::qWaitFor([&] { return form.clockLabel->text() == u"13:59:58"_qs; }));

    form.close();
    ASSERT_FALSE(form.isVisible());
    clock.set(2023, 3, 14, 14, 0, 0);
    EXPECT_TRUE(QTest::qWaitFor([&] { return db.count("DailyRate") == 1; }, 30000));
    EXPECT_FALSE(form.isVisible());
    EXPECT_EQ(db.rows("SELECT XDate, XTime FROM DailyRate"),
              (std::vector<test::Row>{{"2023-03-14", "14:00:00.000"}}));
    EXPECT_EQ(db.rows("SELECT Room, DEBIT FROM NewDaily"), (std::vector<test::Row>{{"105", "80"}}));
}

}  // namespace
}  // namespace wadrin
