// Several hotels posted from one machine kept in UTC: each service reads its own hotel's folder
// (--config) and posts in the hotel's own time zone; the real executable under a faked clock.
#include <gtest/gtest.h>

#include <QDateTime>
#include <QTemporaryDir>
#include <QTimeZone>

#include "support/NotifySocket.h"
#include "support/PostingCounts.h"
#include "support/ProgramRunner.h"
#include "support/TestDatabase.h"
#include "support/ThreeRoomHotel.h"
#include "support/TraceBytes.h"

using namespace wadrin;
using test::markers;
using test::summaries;
using test::waitFor;
using test::Workstation;

namespace {

// The times of day the posting of the date wrote: its marker, the trace's posting-start row and
// the ledger lines, each inside the window by the hotel's clock.
void expectWrittenInsideTheWindow(test::ScratchDatabase& db, const std::string& date) {
    for (const std::string& sql :
         {"SELECT MIN(XTime), MAX(XTime) FROM DailyRate WHERE XDate = '" + date + "'",
          "SELECT MIN(XTime), MAX(XTime) FROM Traceop WHERE XDate = '" + date +
              "' AND HEX(Operation) <> '" + test::kStartUpActionHex + "'",
          "SELECT MIN(Xtime), MAX(Xtime) FROM NewDaily WHERE XDate = '" + date + "'"}) {
        const auto rows = db.rows(sql);
        ASSERT_EQ(rows.size(), 1u) << sql;
        EXPECT_GE(rows[0][0].substr(0, 8), "14:00:00") << sql;
        EXPECT_LE(rows[0][1].substr(0, 8), "14:05:00") << sql;
    }
}

// The UTC moment at which the hotel's clock shows the local date and time.
QDateTime inZone(const char* zone, const QString& localDateTime) {
    QDateTime t = QDateTime::fromString(localDateTime, Qt::ISODate);
    t.setTimeZone(QTimeZone(zone));
    return t.toUTC();
}

const QStringList kService = {QStringLiteral("--service")};

// A service's environment with the notify socket that shows its pings.
QProcessEnvironment withNotify(QProcessEnvironment env, const test::NotifySocket& notify) {
    env.insert(QStringLiteral("NOTIFY_SOCKET"), notify.path());
    return env;
}

}  // namespace

TEST(Hotels, TwoHotelsInTwoZonesAreEachPostedOnceAtTheirOwnTwoInTheAfternoon) {
    test::ScratchDatabase riyadhDb(test::currentTestName() + "_riyadh");
    test::ScratchDatabase lisbonDb(test::currentTestName() + "_lisbon");
    for (test::ScratchDatabase* db : {&riyadhDb, &lisbonDb})
        db->exec(test::kThreeRoomHotel +
                 ";INSERT INTO DailyRate (XDate, XTime) VALUES ('2023-07-13', '14:00:00.5')");
    QTemporaryDir folders;
    const QString riyadh = folders.filePath(QStringLiteral("riyadh"));
    const QString lisbon = folders.filePath(QStringLiteral("lisbon"));
    test::writeHotelFolder(riyadh, test::addressOf(riyadhDb), "[Posting]\nTimeZone=Asia/Riyadh\n");
    test::writeHotelFolder(lisbon, test::addressOf(lisbonDb),
                           "[Posting]\nTimeZone=Europe/Lisbon\n");

    // One machine in UTC, no settings of its own: each service reads only its hotel's folder.
    Workstation machine;
    // 10:59:55 UTC: 13:59:55 in Riyadh (UTC+3), 11:59:55 in Lisbon (summer time, UTC+1).
    const QProcessEnvironment clock = machine.movableServiceClock(
        QDateTime(QDate(2023, 7, 14), QTime(10, 59, 55), QTimeZone::utc()));
    test::NotifySocket riyadhNotify, lisbonNotify;
    QProcess* riyadhService =
        machine.startHeadless(QStringList{QStringLiteral("--config"), riyadh} + kService, QString(),
                              withNotify(clock, riyadhNotify));
    QProcess* lisbonService =
        machine.startHeadless(QStringList{QStringLiteral("--config"), lisbon} + kService, QString(),
                              withNotify(clock, lisbonNotify));

    ASSERT_TRUE(waitFor([&] { return summaries(riyadhDb, "2023-07-14") == 1; }, 30000))
        << machine.standardError(riyadhService).toStdString();
    // Lisbon's window has not come: Lisbon's service, past the same moment (12:00:00 by its
    // clock), has posted nothing.
    ASSERT_TRUE(lisbonNotify.waitForPingAfter(0));
    EXPECT_EQ(markers(lisbonDb, "2023-07-14"), 0);

    // 12:59:55 UTC: 13:59:55 in Lisbon, 15:59:55 in Riyadh.
    machine.moveClockTo(QDateTime(QDate(2023, 7, 14), QTime(12, 59, 55), QTimeZone::utc()));
    ASSERT_TRUE(waitFor([&] { return summaries(lisbonDb, "2023-07-14") == 1; }, 30000))
        << machine.standardError(lisbonService).toStdString();
    ASSERT_TRUE(riyadhNotify.waitForPingAfter(0));

    // Each hotel's records name it.
    EXPECT_TRUE(machine.systemLog().contains(QStringLiteral("[riyadh] posted 2023-07-14: 3 rooms")))
        << machine.systemLog().toStdString();
    EXPECT_TRUE(machine.systemLog().contains(QStringLiteral("[lisbon] posted 2023-07-14: 3 rooms")))
        << machine.systemLog().toStdString();
    for (test::ScratchDatabase* db : {&riyadhDb, &lisbonDb}) {
        SCOPED_TRACE(db->name());
        EXPECT_EQ(markers(*db, "2023-07-14"), 1);
        EXPECT_EQ(summaries(*db, "2023-07-14"), 1);
        EXPECT_EQ(db->scalar("SELECT COUNT(*) FROM InvDetails WHERE XDate = '2023-07-14'"), "3");
        expectWrittenInsideTheWindow(*db, "2023-07-14");
    }
    EXPECT_TRUE(Workstation::terminate(riyadhService));
    EXPECT_TRUE(Workstation::terminate(lisbonService));
    EXPECT_EQ(riyadhService->exitCode(), 0);
    EXPECT_EQ(lisbonService->exitCode(), 0);
}

// The days of the changes to and from summer time in Lisbon and the days around them, on a
// machine in UTC: each date is posted once, at 14:00 by the hotel's clock, which on the change
// days is an hour apart from the day before.
TEST(Hotels, DaylightSavingDaysArePostedOnceAtTheHotelsTwoInTheAfternoon) {
    test::ScratchDatabase db(test::currentTestName());
    db.exec(test::kThreeRoomHotel +
            ";INSERT INTO DailyRate (XDate, XTime) VALUES ('2023-03-24', '14:00:00.5')");
    QTemporaryDir folders;
    const QString lisbon = folders.filePath(QStringLiteral("lisbon"));
    test::writeHotelFolder(lisbon, test::addressOf(db), "[Posting]\nTimeZone=Europe/Lisbon\n");

    Workstation machine;
    test::NotifySocket notify;
    const char* const dates[] = {"2023-03-25", "2023-03-26", "2023-03-27",
                                 "2023-10-28", "2023-10-29", "2023-10-30"};
    const auto localMoment = [](const char* date, const char* time) {
        return inZone("Europe/Lisbon",
                      QStringLiteral("%1T%2").arg(QLatin1String(date), QLatin1String(time)));
    };
    // Four seconds before the hotel's window: a clock an hour off would post nothing within the
    // wait, or write times outside the window.
    QProcess* service = machine.startHeadless(
        QStringList{QStringLiteral("--config"), lisbon} + kService, QString(),
        withNotify(machine.movableServiceClock(localMoment(dates[0], "13:59:56")), notify));
    for (const char* date : dates) {
        SCOPED_TRACE(date);
        machine.moveClockTo(localMoment(date, "13:59:56"));
        ASSERT_TRUE(waitFor([&] { return summaries(db, date) == 1; }, 30000))
            << machine.standardError(service).toStdString();
    }
    // The tick of the next hour (15:00:00, three seconds on), after the last window: nothing
    // posted again.
    machine.moveClockTo(localMoment(dates[std::size(dates) - 1], "14:59:57"));
    ASSERT_TRUE(notify.waitForPingAfter(3500));
    for (const char* date : dates) {
        SCOPED_TRACE(date);
        EXPECT_EQ(markers(db, date), 1);
        EXPECT_EQ(summaries(db, date), 1);
        EXPECT_EQ(
            db.scalar(std::string("SELECT COUNT(*) FROM InvDetails WHERE XDate = '") + date + "'"),
            "3");
        expectWrittenInsideTheWindow(db, date);
    }
    EXPECT_EQ(db.count("DailyRate"), static_cast<long long>(std::size(dates)) + 1);
    EXPECT_TRUE(Workstation::terminate(service));
}

// A hotel's folder that is missing or incomplete, or a zone that does not exist, stops every
// command before it touches a database, naming what is wrong, with the code its callers read.
TEST(Hotels, AWrongFolderOrZoneIsRefusedNamingIt) {
    test::ScratchDatabase db(test::currentTestName());
    QTemporaryDir folders;
    const QString missing = folders.filePath(QStringLiteral("nowhere"));
    const QString noPassword = folders.filePath(QStringLiteral("no-password"));
    test::writeHotelFolder(noPassword, test::addressOf(db));
    QFile::remove(noPassword + QStringLiteral("/WadrinRate.conf"));
    const QString badZone = folders.filePath(QStringLiteral("bad-zone"));
    test::writeHotelFolder(badZone, test::addressOf(db), "[Posting]\nTimeZone=Asia/Riad\n");

    struct Case {
        QString folder;
        QString named;
    };
    const Case cases[] = {
        {missing, missing + QStringLiteral(" (--config) does not exist")},
        {noPassword, noPassword + QStringLiteral(" (--config) has no WadrinRate.conf")},
        {badZone, QStringLiteral("'Asia/Riad' is no time zone")},
    };
    struct Mode {
        QString command;
        int exitCode;
    };
    const Mode modes[] = {{QStringLiteral("--check"), 3},
                          {QStringLiteral("--preview"), 3},
                          {QStringLiteral("--service"), 6},
                          {QStringLiteral("--post-missed"), 1},
                          {QStringLiteral("--test-connection"), 1}};
    Workstation machine(db);  // the user's own settings, which --config must not fall back on
    for (const Case& c : cases) {
        for (const Mode& m : modes) {
            SCOPED_TRACE((c.folder + u' ' + m.command).toStdString());
            const auto r = machine.run({m.command, QStringLiteral("--config"), c.folder},
                                       QStringLiteral("2023-03-14 15:00:00"));
            EXPECT_EQ(r.exitCode, m.exitCode) << r.describe();
            EXPECT_TRUE(r.err.contains(c.named)) << r.describe();
            if (m.exitCode == 3) {
                EXPECT_TRUE(r.out.startsWith(m.command == QStringLiteral("--check")
                                                 ? QStringLiteral("WADRIN POSTING UNKNOWN - ")
                                                 : QStringLiteral("WADRIN PREVIEW UNKNOWN - ")))
                    << r.describe();
            }
        }
    }
    EXPECT_EQ(db.count("Traceop"), 0);
    EXPECT_EQ(db.count("DailyRate"), 0);
}

// --test-connection names the hotel's zone and its time, and compares the clocks in UTC: a
// hotel three hours east of the server shows no gap.
TEST(Hotels, TestConnectionNamesTheZoneAndComparesClocksInUtc) {
    test::ScratchDatabase db(test::currentTestName());
    QTemporaryDir folders;
    const QString riyadh = folders.filePath(QStringLiteral("riyadh"));
    test::writeHotelFolder(riyadh, test::addressOf(db), "[Posting]\nTimeZone=Asia/Riyadh\n");
    Workstation machine;
    // The real time: the server's clock is the test machine's.
    const auto riyadhHour = [] {
        return QDateTime::currentDateTimeUtc().addSecs(3 * 3600).toString(
            QStringLiteral("yyyy-MM-dd hh"));
    };
    const QString hourBefore = riyadhHour();
    const auto r =
        machine.run({QStringLiteral("--test-connection"), QStringLiteral("--config"), riyadh});
    const QString hourAfter = riyadhHour();
    EXPECT_TRUE(r.out.contains(
        QStringLiteral("Settings file: %1/wadrinIP.txt (the hotel's folder").arg(riyadh)))
        << r.describe();
    EXPECT_TRUE(r.out.contains(QStringLiteral("Time zone: Asia/Riyadh (Posting/TimeZone in %1/"
                                              "WadrinRate.conf), the hotel's time now ")
                                   .arg(riyadh)))
        << r.describe();
    EXPECT_TRUE(r.out.contains(QStringLiteral("the hotel's time now ") + hourBefore) ||
                r.out.contains(QStringLiteral("the hotel's time now ") + hourAfter))
        << r.describe();
    EXPECT_TRUE(r.out.contains(QStringLiteral("\nok    workstation clock "))) << r.describe();
}
