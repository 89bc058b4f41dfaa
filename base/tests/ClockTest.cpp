// The system clock reads the local date and time as Qt's QDateTime::currentDateTime() does, in
// the time zone of the workstation, to the millisecond.
#include <gtest/gtest.h>

#include <QDateTime>
#include <chrono>
#include <cstdlib>
#include <map>

#include "base/Clock.h"

namespace wadrin {
namespace {

DateTimeValue qtNow() {
    return datetime::fromQDateTime(QDateTime::currentDateTime());
}

TEST(SystemClock, ReadsTheLocalTimeAsQtDoes) {
    // Three hours east of UTC, written as a rule so that no time-zone files are needed; set
    // before the first reading, which takes the zone.
    setenv("TZ", "AST-3", 1);
    const SystemClock clock;
    // Readings within one second and across the turn of two seconds, for two seconds of real
    // time however fast the machine reads the clock.
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(2100);
    while (std::chrono::steady_clock::now() < end) {
        const DateTimeValue before = qtNow();
        const DateTimeValue now = clock.now();
        const DateTimeValue after = qtNow();
        ASSERT_LE(before, now);
        ASSERT_LE(now, after);
    }
    const DateTimeValue utc = datetime::fromQDateTime(QDateTime::currentDateTimeUtc());
    EXPECT_NEAR(clock.now() - utc, 3.0 / 24, 1.0 / 86400);
}

// A hotel's local time from its zone's rules, across both daylight-saving changes of a year (in
// Lisbon 01:00 UTC on 2023-03-26 and on 2023-10-29) and in a zone without them. One reader goes
// forward and back through the table, as a clock moved by hand would.
TEST(ZoneTime, GivesTheZonesLocalTimeOnEitherSideOfEachChange) {
    struct Case {
        const char* zone;
        const char* utc;
        const char* local;
    };
    const Case cases[] = {
        {"Europe/Lisbon", "2023-03-25T13:00:00.000", "2023-03-25T13:00:00.000"},
        {"Europe/Lisbon", "2023-03-26T00:59:59.999", "2023-03-26T00:59:59.999"},
        {"Europe/Lisbon", "2023-03-26T01:00:00.000", "2023-03-26T02:00:00.000"},
        {"Europe/Lisbon", "2023-03-26T13:00:00.000", "2023-03-26T14:00:00.000"},
        {"Europe/Lisbon", "2023-03-27T13:05:00.000", "2023-03-27T14:05:00.000"},
        {"Europe/Lisbon", "2023-10-28T13:00:00.000", "2023-10-28T14:00:00.000"},
        {"Europe/Lisbon", "2023-10-29T00:59:59.999", "2023-10-29T01:59:59.999"},
        {"Europe/Lisbon", "2023-10-29T01:00:00.000", "2023-10-29T01:00:00.000"},
        {"Europe/Lisbon", "2023-10-29T14:00:00.000", "2023-10-29T14:00:00.000"},
        {"Europe/Lisbon", "2023-10-30T14:00:00.000", "2023-10-30T14:00:00.000"},
        {"Asia/Riyadh", "2023-03-14T11:00:00.000", "2023-03-14T14:00:00.000"},
        {"Asia/Riyadh", "2023-03-14T22:30:00.000", "2023-03-15T01:30:00.000"},
    };
    // Written in the table without a zone; read as UTC so that no other zone shifts them.
    const auto moment = [](const char* text) {
        return QDateTime::fromString(QLatin1String(text) + u'Z', Qt::ISODateWithMs);
    };
    const auto local = [&](const char* text) { return datetime::fromQDateTime(moment(text)); };
    std::map<QByteArray, ZoneTime> readers;
    for (int pass = 0; pass < 2; ++pass) {
        for (int i = 0; i < static_cast<int>(std::size(cases)); ++i) {
            const Case& c = cases[pass == 0 ? i : std::size(cases) - 1 - i];
            SCOPED_TRACE(std::string(c.zone) + " " + c.utc);
            const QByteArray zone(c.zone);
            ZoneTime& reader = readers.try_emplace(zone, QTimeZone(zone)).first->second;
            ASSERT_TRUE(reader.zone().isValid());
            const qint64 ms = moment(c.utc).toMSecsSinceEpoch();
            EXPECT_EQ(datetime::millisecondsOfDay(reader.at(ms)),
                      datetime::millisecondsOfDay(local(c.local)));
            EXPECT_EQ(datetime::datePart(reader.at(ms)), datetime::datePart(local(c.local)));
        }
    }
}

}  // namespace
}  // namespace wadrin
