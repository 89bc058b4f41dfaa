// Whether a night's rent is due: the rule alone, and with the earliest entry time read from the
// server, where a TIME column may hold more than a day or a negative span.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "posting/NightRules.h"
#include "posting/PostingInputs.h"
#include "posting/PostingSystem.h"
#include "support/FakeClock.h"
#include "support/HotelRows.h"
#include "support/PostingInternals.h"
#include "support/RecordingView.h"
#include "support/TestDatabase.h"

namespace wadrin {
namespace {

// DateTimeValue counts days, with the time of day as the fraction, so an hour is 1/24 of a day and
// a second is 1/86400; 30:00:00 below is 30 × 1/24 = 1.25.
constexpr double kHour = 1.0 / 24;
constexpr double kSecond = 1.0 / 86400;

// The cases show the rule: rent is due when the entry date is not the posting date. On the posting
// date it is due only outside 06:00:00 to 13:59:59, both ends free. One millisecond past 13:59:59
// is already charged.
TEST(NightRules, EntryOnThePostingDateIsChargedOutsideSixToTwoOnTheRawTime) {
    const DateTimeValue day = datetime::encodeDate(2023, 3, 14);
    struct Case {
        const char* what;
        DateTimeValue entryDate;
        DateTimeValue earliestEntry;
        bool due;
    };
    // A zero entry date is just another date unlike the posting date, so it is charged like the
    // day before or after.
    const Case cases[] = {
        {"entered the day before", day - 1, 10 * kHour, true},
        {"entered the day after", day + 1, 10 * kHour, true},
        {"no entry date", 0, 10 * kHour, true},
        {"midnight", day, 0, true},
        {"05:59:59", day, 6 * kHour - kSecond, true},
        {"06:00:00", day, 6 * kHour, false},
        {"10:00:00", day, 10 * kHour, false},
        {"13:59:59", day, 14 * kHour - kSecond, false},
        {"13:59:59.001", day, 14 * kHour - kSecond + kSecond / 1000, true},
        {"14:00:00", day, 14 * kHour, true},
        {"23:59:59", day, 24 * kHour - kSecond, true},
        // Beyond one day or below zero: outside the limits, not folded back into a day.
        {"24:00:00", day, 24 * kHour, true},
        {"30:00:00 (06:00 the next day)", day, 30 * kHour, true},
        {"34:00:00 (10:00 the next day)", day, 34 * kHour, true},
        {"-08:00:00", day, -8 * kHour, true},
        {"-10:00:00", day, -10 * kHour, true},
        {"-00:00:01", day, -kSecond, true},
        {"838:59:59, the largest TIME", day, 839 * kHour - kSecond, true},
    };
    // The earliest entry is passed as the raw fraction, so 30:00:00 stays 1.25 and is not read as
    // 06:00 of a later day.
    for (const Case& c : cases)
        EXPECT_EQ(rules::isRentDue(c.entryDate, day, c.earliestEntry), c.due) << c.what;
}

// The clock is fixed at 14:00 on the posting date, and a DailyRate row for that date is stored
// before any room is read or charged.
TEST(NightRules, EntryTimesBeyondADayAreReadAndChargedAsTheyStand) {
    test::ScratchDatabase db(test::currentTestName());
    test::FixedClock clock;
    clock.set(2023, 3, 14, 14, 0, 0);
    test::RecordingView view;
    PostingSystem posting(clock, view);
    test::useDatabase(posting, db);
    db.exec("INSERT INTO DailyRate (XDate, XTime) VALUES ('2023-03-14', '14:00:00')");

    struct Case {
        int room;
        const char* eTime;
        DateTimeValue read;
        bool charged;
    };
    // Every room enters on the posting date with one price of 50, and its invoice number equals
    // its room number. Only the TIME text differs, so the charge turns on that alone. Room 501 at
    // 10:00 falls in the free span; 508 at 00:00 is before 06:00 and is charged.
    const std::vector<Case> cases = {
        {501, "10:00:00", 10 * kHour, false},
        {502, "30:00:00", 30 * kHour, true},
        {503, "-08:00:00", -8 * kHour, true},
        {504, "-10:00:00", -10 * kHour, true},
        {505, "34:00:00", 34 * kHour, true},
        {506, "838:59:59", 839 * kHour - kSecond, true},
        {507, "-838:59:59", -(839 * kHour - kSecond), true},
        {508, "00:00:00", 0, true},
    };
    // The price row and the resident row go to the server as one batch joined by a semicolon.
    for (const Case& c : cases) {
        db.exec(test::priceRowsSql({{.room = c.room, .prices = {50}}}) + ";" +
                test::residentRowsSql({{.room = c.room,
                                        .enterDate = "2023-03-14",
                                        .enterTime = c.eTime,
                                        .invoice = c.room}}));
    }

    // The inputs are read through the session's input statement, the same reader the posting run
    // uses.
    const PostingInputs inputs =
        PostingInputsReader(test::PostingInternals::session(posting).inputReader)
            .read(datetime::encodeDate(2023, 3, 14));
    // Each earliest entry must come back unfolded; −838:59:59 reads as −(839/24 − 1/86400).
    for (const Case& c : cases) EXPECT_DOUBLE_EQ(inputs.earliestEntryOf(c.room), c.read) << c.eTime;

    // Charging writes a NewDaily row per charged room, so one row per room means charged and none
    // means free.
    test::PostingInternals::run(posting).chargeRooms(datetime::encodeDate(2023, 3, 14));
    for (const Case& c : cases) {
        EXPECT_EQ(db.scalar("SELECT COUNT(*) FROM NewDaily WHERE Room = " + std::to_string(c.room)),
                  c.charged ? "1" : "0")
            << c.eTime;
    }
}

}  // namespace
}  // namespace wadrin
