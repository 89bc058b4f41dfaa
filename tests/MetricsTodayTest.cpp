// What the service's metrics file says about today, as an alert reads it: whether the hotel's
// today is posted, by the hotel's clock, and the last posted date, which a marker row of a later
// date (a workstation with a wrong clock) must not move. A date posted by another program shows
// within a minute once the window has passed. The real service under a faked clock, on a machine
// kept in UTC, for a hotel in Riyadh (UTC+3).
#include <gtest/gtest.h>

#include <QDateTime>
#include <QFile>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTimeZone>
#include <optional>

#include "support/ProgramRunner.h"
#include "support/TestDatabase.h"
#include "support/ThreeRoomHotel.h"

using namespace wadrin;
using test::waitFor;
using test::Workstation;

namespace {

QString readAll(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
}

// The value of the metric's one sample in the file; nothing when it has none.
std::optional<double> sample(const QString& path, const QString& name) {
    const QRegularExpression line(QStringLiteral("^%1\\{[^}]*\\} (\\S+)$").arg(name),
                                  QRegularExpression::MultilineOption);
    const auto match = line.match(readAll(path));
    if (!match.hasMatch()) return std::nullopt;
    return match.captured(1).toDouble();
}

double utcSeconds(int month, int day, int hour, int minute) {
    return double(QDateTime(QDate(2023, month, day), QTime(hour, minute), QTimeZone::utc())
                      .toSecsSinceEpoch());
}

TEST(MetricsToday, TodayPostedFollowsTheHotelsDayAndAFutureMarkerMovesNothing) {
    test::ScratchDatabase db(test::currentTestName());
    db.exec(test::kThreeRoomHotel +
            ";INSERT INTO DailyRate (XDate, XTime) VALUES ('2023-07-13', '14:00:00'),"
            "('2023-12-31', '14:00:00')");
    QTemporaryDir folders;
    const QString hotel = folders.filePath(QStringLiteral("riyadh"));
    const QString metricsFile = folders.filePath(QStringLiteral("wadrin-rate.prom"));
    test::writeHotelFolder(
        hotel, test::addressOf(db),
        "[Posting]\nTimeZone=Asia/Riyadh\n[Records]\nMetricsFile=" + metricsFile.toUtf8() + "\n");

    // 11:06 UTC is 14:06 in Riyadh: today's window has passed unposted.
    Workstation machine;
    const QProcessEnvironment clock = machine.movableServiceClock(
        QDateTime(QDate(2023, 7, 14), QTime(11, 6, 0), QTimeZone::utc()));
    QProcess* service = machine.startHeadless(
        {QStringLiteral("--config"), hotel, QStringLiteral("--service")}, QString(), clock);
    const auto says = [&](const char* name, double value) {
        return sample(metricsFile, QLatin1String(name)) == value;
    };
    const auto shown = [&] {
        return readAll(metricsFile).toStdString() + machine.standardError(service).toStdString();
    };

    // The day before is the last posted date, not the marker of December.
    ASSERT_TRUE(waitFor(
        [&] { return says("wadrin_last_posted_date_seconds", utcSeconds(7, 13, 0, 0)); }, 30000))
        << shown();
    EXPECT_TRUE(says("wadrin_today_posted", 0)) << shown();
    EXPECT_TRUE(says("wadrin_posting_window_end_timestamp_seconds", utcSeconds(7, 14, 11, 5)))
        << shown();

    // Another program posts today; the service reads the marker again in the next minute.
    db.exec("INSERT INTO DailyRate (XDate, XTime) VALUES ('2023-07-14', '14:06:10')");
    machine.moveClockTo(QDateTime(QDate(2023, 7, 14), QTime(11, 7, 1), QTimeZone::utc()));
    EXPECT_TRUE(waitFor([&] { return says("wadrin_today_posted", 1); }, 10000)) << shown();
    EXPECT_TRUE(says("wadrin_last_posted_date_seconds", utcSeconds(7, 14, 0, 0))) << shown();

    // 21:00 UTC is midnight in Riyadh: a new day, not posted yet, with its own window.
    machine.moveClockTo(QDateTime(QDate(2023, 7, 14), QTime(21, 0, 2), QTimeZone::utc()));
    EXPECT_TRUE(waitFor([&] { return says("wadrin_today_posted", 0); }, 10000)) << shown();
    EXPECT_TRUE(says("wadrin_posting_window_end_timestamp_seconds", utcSeconds(7, 15, 11, 5)))
        << shown();
    EXPECT_TRUE(says("wadrin_last_posted_date_seconds", utcSeconds(7, 14, 0, 0))) << shown();

    // The service posted nothing itself: its window had passed.
    EXPECT_EQ(db.count("InvDetails"), 0);
    EXPECT_TRUE(Workstation::terminate(service));
    EXPECT_EQ(service->exitCode(), 0);
}

}  // namespace
