// The service sleeps between the moments it has work and works them out again from the wall
// clock whenever it wakes: a clock moved a day ahead, or back by an hour after a window was
// missed, still finds each date posted once, inside its window. The real executable under a
// faked clock that the test moves; as under systemd, the watchdog's pings wake it in between.
#include <gtest/gtest.h>

#include <QDateTime>
#include <QTimeZone>

#include "support/NotifySocket.h"
#include "support/PostingCounts.h"
#include "support/ProgramRunner.h"
#include "support/TestDatabase.h"
#include "support/ThreeRoomHotel.h"
#include "support/TraceBytes.h"

using namespace wadrin;
using test::summaries;
using test::waitFor;
using test::Workstation;

namespace {

QDateTime at(int day, int hour, int minute, int second) {
    return QDateTime(QDate(2023, 3, day), QTime(hour, minute, second), QTimeZone::utc());
}

}  // namespace

TEST(ServiceSchedule, AClockMovedADayAheadOrAnHourBackFindsEachWindowOnce) {
    test::ScratchDatabase db(test::currentTestName());
    db.exec(test::kThreeRoomHotel +
            ";INSERT INTO DailyRate (XDate, XTime) VALUES ('2023-03-13', '14:00:00.5')");
    Workstation machine;
    machine.writeMachineSettings(test::addressOf(db));
    test::NotifySocket notify;
    QProcessEnvironment env = machine.movableClock(at(14, 13, 59, 56));
    env.insert(notify.environment(2000));
    QProcess* service = machine.startHeadless({QStringLiteral("--service")}, QString(), env);

    ASSERT_TRUE(waitFor([&] { return summaries(db, "2023-03-14") == 1; }, 30000))
        << machine.standardError(service).toStdString();
    // After the posting it sleeps until the window's end; a day later the next window.
    machine.moveClockTo(at(15, 13, 59, 56));
    ASSERT_TRUE(waitFor([&] { return summaries(db, "2023-03-15") == 1; }, 30000))
        << machine.standardError(service).toStdString();

    // A clock an hour fast: the 16th's window seems to have passed unposted, which the service
    // says; set right, the window is still to come and the date is posted in it.
    machine.moveClockTo(at(16, 14, 59, 57));
    ASSERT_TRUE(waitFor(
        [&] { return machine.systemLog().contains(QStringLiteral("(16/03/2023) was not posted")); },
        30000))
        << machine.systemLog().toStdString();
    EXPECT_EQ(summaries(db, "2023-03-16"), 0);
    machine.moveClockTo(at(16, 13, 59, 57));
    ASSERT_TRUE(waitFor([&] { return summaries(db, "2023-03-16") == 1; }, 30000))
        << machine.standardError(service).toStdString();

    for (const char* date : {"2023-03-14", "2023-03-15", "2023-03-16"}) {
        SCOPED_TRACE(date);
        EXPECT_EQ(
            db.scalar(std::string("SELECT COUNT(*) FROM DailyRate WHERE XDate = '") + date + "'"),
            "1");
        const auto rows =
            db.rows(std::string("SELECT MIN(XTime), MAX(XTime) FROM Traceop WHERE XDate = '") +
                    date + "' AND HEX(Operation) <> '" + test::kStartUpActionHex + "'");
        ASSERT_EQ(rows.size(), 1u);
        EXPECT_GE(rows[0][0].substr(0, 8), "14:00:00");
        EXPECT_LE(rows[0][1].substr(0, 8), "14:05:00");
    }
    EXPECT_GT(notify.count(QStringLiteral("WATCHDOG=1")), 0);
    EXPECT_TRUE(Workstation::terminate(service));
    EXPECT_EQ(service->exitCode(), 0);
}
