// A hotel's service as a metrics system and an administrator see it: the metrics file it keeps
// for node_exporter's textfile collector, and a reload of the hotel's settings. The real
// executable under a faked clock, on a machine kept in UTC.
#include <gtest/gtest.h>
#include <signal.h>

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QThread>
#include <QTimeZone>
#include <map>
#include <optional>
#include <set>

#include "support/NetworkProxy.h"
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

// One sample of the Prometheus text format: the metric's name, its labels and its value.
struct Sample {
    QString name;
    std::map<QString, QString> labels;
    double value = 0;
};

// A strict reading of the text format: every line a HELP or TYPE comment or a sample
// name{label="value",...} value; the HELP and TYPE of a family come before its samples, once;
// label values with their escapes; the file ends with a line feed. Fails the test at the first
// line that breaks a rule.
std::vector<Sample> parseExposition(const QString& text) {
    std::vector<Sample> samples;
    EXPECT_TRUE(text.endsWith(u'\n')) << "no line feed at the end";
    static const QRegularExpression comment(
        QStringLiteral("^# (HELP|TYPE) ([a-zA-Z_:][a-zA-Z0-9_:]*) (.+)$"));
    static const QRegularExpression sampleLine(
        QStringLiteral("^([a-zA-Z_:][a-zA-Z0-9_:]*)\\{(.*)\\} (\\S+)$"));
    static const QRegularExpression label(
        QStringLiteral("^([a-zA-Z_][a-zA-Z0-9_]*)=\"((?:[^\"\\\\\\n]|\\\\[\\\\\"n])*)\"(,|$)"));
    std::set<QString> helped, typed, sampled;
    for (const QString& line : text.split(u'\n', Qt::SkipEmptyParts)) {
        SCOPED_TRACE(line.toStdString());
        if (const auto c = comment.match(line); c.hasMatch()) {
            const QString family = c.captured(2);
            EXPECT_FALSE(sampled.count(family)) << "HELP or TYPE after the family's samples";
            auto& seen = c.captured(1) == QStringLiteral("HELP") ? helped : typed;
            EXPECT_TRUE(seen.insert(family).second) << "said twice";
            if (c.captured(1) == QStringLiteral("TYPE")) {
                EXPECT_TRUE(c.captured(3) == QStringLiteral("gauge") ||
                            c.captured(3) == QStringLiteral("counter"));
            }
            continue;
        }
        const auto s = sampleLine.match(line);
        if (!s.hasMatch()) {
            ADD_FAILURE() << "neither a comment nor a sample";
            continue;
        }
        Sample sample;
        sample.name = s.captured(1);
        EXPECT_TRUE(helped.count(sample.name) && typed.count(sample.name))
            << "a sample before its HELP and TYPE";
        sampled.insert(sample.name);
        QString labels = s.captured(2);
        while (!labels.isEmpty()) {
            const auto l = label.match(labels);
            if (!l.hasMatch()) {
                ADD_FAILURE() << "a label that breaks the format: " << labels.toStdString();
                break;
            }
            QString value;
            const QString raw = l.captured(2);
            for (qsizetype i = 0; i < raw.size(); ++i) {
                if (raw[i] == u'\\') {
                    ++i;
                    value += raw[i] == u'n' ? QChar(u'\n') : raw[i];
                } else {
                    value += raw[i];
                }
            }
            sample.labels[l.captured(1)] = value;
            labels = labels.mid(l.capturedLength());
        }
        bool ok = false;
        sample.value = s.captured(3).toDouble(&ok);
        EXPECT_TRUE(ok) << "the value is no number";
        samples.push_back(sample);
    }
    return samples;
}

QString readAll(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
}

const Sample* findSample(const std::vector<Sample>& samples, const char* name,
                         const QString& kind = QString()) {
    for (const Sample& s : samples) {
        if (s.name != QLatin1String(name)) continue;
        const auto k = s.labels.find(QStringLiteral("kind"));
        if (kind.isEmpty() || (k != s.labels.end() && k->second == kind)) return &s;
    }
    return nullptr;
}

}  // namespace

// Two hotels: one keeps its figures in a folder it can write, the other names a folder that does
// not exist. The first file holds the posting's figures, labelled with the hotel's name as its
// journal records name it (quotes and backslashes escaped), and nothing else is left in its
// folder; the second hotel is posted all the same, and says once that it cannot write its file.
TEST(HotelMetrics,
     TheFileHoldsThePostedFiguresAndAFolderThatCannotBeWrittenKeepsNothingFromPosting) {
    test::ScratchDatabase db(test::currentTestName());
    test::ScratchDatabase otherDb(test::currentTestName() + "_other");
    for (test::ScratchDatabase* d : {&db, &otherDb})
        d->exec(test::kThreeRoomHotel +
                ";INSERT INTO DailyRate (XDate, XTime) VALUES ('2023-07-13', '14:00:00.5')");
    QTemporaryDir folders;
    const QString hotelName = QStringLiteral("dar \"al\" \\salam");
    const QString hotel = folders.filePath(hotelName);
    const QString metricsFolder = folders.filePath(QStringLiteral("textfile"));
    QDir().mkpath(metricsFolder);
    const QString metricsFile = metricsFolder + QStringLiteral("/wadrin-rate.prom");
    test::writeHotelFolder(hotel, test::addressOf(db),
                           "[Records]\nMetricsFile=" + metricsFile.toUtf8() + "\n");
    const QString other = folders.filePath(QStringLiteral("other"));
    const QString missingFolder = folders.filePath(QStringLiteral("missing"));
    test::writeHotelFolder(
        other, test::addressOf(otherDb),
        "[Records]\nMetricsFile=" + missingFolder.toUtf8() + "/wadrin-rate.prom\n");

    Workstation machine;
    const QDateTime start(QDate(2023, 7, 14), QTime(13, 59, 56), QTimeZone::utc());
    const QProcessEnvironment clock = machine.movableClock(start);
    // The first hotel's posting waits for its resident rows a second and more, which its
    // duration shows.
    std::optional<test::HeldConnection> held(std::in_place, db);
    held->exec("LOCK TABLES TenantD WRITE");
    QProcess* service = machine.startHeadless(
        {QStringLiteral("--config"), hotel, QStringLiteral("--service")}, QString(), clock);
    QProcess* otherService = machine.startHeadless(
        {QStringLiteral("--config"), other, QStringLiteral("--service")}, QString(), clock);
    ASSERT_TRUE(waitFor(
        [&] {
            return held->rows("SELECT COUNT(*) FROM information_schema.PROCESSLIST WHERE DB = '" +
                              db.name() +
                              "' AND STATE = 'Waiting for table metadata lock'")[0][0] != "0";
        },
        30000))
        << machine.standardError(service).toStdString();
    QThread::msleep(1200);
    held.reset();

    // Written at the start, before any posting: the date the database holds, no failures.
    ASSERT_TRUE(waitFor([&] { return QFile::exists(metricsFile); }, 30000))
        << machine.standardError(service).toStdString();
    ASSERT_TRUE(waitFor([&] { return summaries(db, "2023-07-14") == 1; }, 30000))
        << machine.standardError(service).toStdString();
    ASSERT_TRUE(waitFor([&] { return summaries(otherDb, "2023-07-14") == 1; }, 30000))
        << machine.standardError(otherService).toStdString();
    static const QRegularExpression postedOnce(
        QStringLiteral("\nwadrin_postings_total\\{.*\\} 1\n"));
    ASSERT_TRUE(waitFor([&] { return postedOnce.match(readAll(metricsFile)).hasMatch(); }, 10000))
        << readAll(metricsFile).toStdString();

    const QString text = readAll(metricsFile);
    SCOPED_TRACE(text.toStdString());
    const std::vector<Sample> samples = parseExposition(text);
    for (const Sample& s : samples)
        EXPECT_EQ(s.labels.at(QStringLiteral("hotel")), hotelName) << s.name.toStdString();
    const auto value = [&](const char* name, const QString& kind = QString()) {
        const Sample* s = findSample(samples, name, kind);
        EXPECT_NE(s, nullptr) << name << ' ' << kind.toStdString();
        return s ? s->value : -1;
    };
    const double dayStart =
        QDateTime(QDate(2023, 7, 14), QTime(0, 0), QTimeZone::utc()).toSecsSinceEpoch();
    EXPECT_EQ(value("wadrin_last_posted_date_seconds"), dayStart);
    EXPECT_GE(value("wadrin_last_posting_timestamp_seconds"), start.toSecsSinceEpoch());
    EXPECT_LT(value("wadrin_last_posting_timestamp_seconds"), start.toSecsSinceEpoch() + 600);
    EXPECT_EQ(value("wadrin_last_posting_rooms"), 3);
    EXPECT_NEAR(
        value("wadrin_last_posting_invoice_total"),
        std::stod(db.scalar("SELECT SUM(Total) FROM InvDetails WHERE XDate = '2023-07-14'")),
        0.0005);
    EXPECT_GE(value("wadrin_last_posting_duration_seconds"), 1.2);
    EXPECT_LT(value("wadrin_last_posting_duration_seconds"), 60);
    EXPECT_EQ(value("wadrin_postings_total"), 1);
    for (const char* kind : {"rolled_back", "refused", "failed", "outcome_unknown"})
        EXPECT_EQ(value("wadrin_posting_failures_total", QLatin1String(kind)), 0) << kind;

    // The collector runs as another user; only the finished file is in the folder.
    EXPECT_TRUE(QFile::permissions(metricsFile) & QFileDevice::ReadOther);
    EXPECT_EQ(QDir(metricsFolder).entryList(QDir::Files | QDir::Hidden | QDir::System),
              QStringList{QStringLiteral("wadrin-rate.prom")});

    const QString log = machine.systemLog();
    EXPECT_EQ(log.count(QStringLiteral("The metrics file %1/wadrin-rate.prom cannot be written")
                            .arg(missingFolder)),
              1)
        << log.toStdString();
    EXPECT_FALSE(QDir(missingFolder).exists());
    EXPECT_TRUE(Workstation::terminate(service));
    EXPECT_TRUE(Workstation::terminate(otherService));
    EXPECT_EQ(service->exitCode(), 0);
    EXPECT_EQ(otherService->exitCode(), 0);
}

// Another workstation posts the date first: the service, finding it posted, posts nothing, and its
// file follows the database to the new date within the window's first minute (it said the day
// before for the rest of the day).
TEST(HotelMetrics, ADatePostedElsewhereReachesTheFile) {
    test::ScratchDatabase db(test::currentTestName());
    db.exec(test::kThreeRoomHotel +
            ";INSERT INTO DailyRate (XDate, XTime) VALUES ('2023-07-13', '14:00:00.5')");
    QTemporaryDir folders;
    const QString hotel = folders.filePath(QStringLiteral("hotel"));
    const QString metricsFile = folders.filePath(QStringLiteral("wadrin-rate.prom"));
    test::writeHotelFolder(hotel, test::addressOf(db),
                           "[Records]\nMetricsFile=" + metricsFile.toUtf8() + "\n");

    Workstation machine;
    const QProcessEnvironment clock =
        machine.movableClock(QDateTime(QDate(2023, 7, 14), QTime(13, 59, 48), QTimeZone::utc()));
    QProcess* service = machine.startHeadless(
        {QStringLiteral("--config"), hotel, QStringLiteral("--service")}, QString(), clock);
    const auto postedDate = [&] {
        const QString text = readAll(metricsFile);
        if (text.isEmpty()) return -1.0;  // not written yet
        const std::vector<Sample> samples = parseExposition(text);
        const Sample* s = findSample(samples, "wadrin_last_posted_date_seconds");
        return s ? s->value : -1.0;
    };
    const auto dayStart = [](int day) {
        return double(
            QDateTime(QDate(2023, 7, day), QTime(0, 0), QTimeZone::utc()).toSecsSinceEpoch());
    };
    ASSERT_TRUE(waitFor([&] { return postedDate() == dayStart(13); }, 30000))
        << readAll(metricsFile).toStdString() << machine.standardError(service).toStdString();
    ASSERT_EQ(db.count("DailyRate"), 1) << "the service's clock passed its window too early";

    db.exec("INSERT INTO DailyRate (XDate, XTime) VALUES ('2023-07-14', '13:59:59')");
    EXPECT_TRUE(waitFor([&] { return postedDate() == dayStart(14); }, 30000))
        << readAll(metricsFile).toStdString();
    EXPECT_EQ(summaries(db, "2023-07-14"), 0);
    const std::vector<Sample> samples = parseExposition(readAll(metricsFile));
    const Sample* posted = findSample(samples, "wadrin_postings_total");
    ASSERT_NE(posted, nullptr);
    EXPECT_EQ(posted->value, 0);
    EXPECT_TRUE(Workstation::terminate(service));
    EXPECT_EQ(service->exitCode(), 0);
}

// A posting that does not post is counted by its kind, and by no other: rolled back where the
// tables can roll back; failed where they cannot; outcome unknown where the answer to the commit
// was lost and the server is then out of reach.
TEST(HotelMetrics, PostingsThatDoNotPostAreCountedByTheirKind) {
    using Loss = test::NetworkProxy::CommitLoss;
    struct Case {
        const char* what;
        const char* setUp;
        bool commitLost;
        const char* kind;
    };
    const Case cases[] = {
        {"a table missing", "DROP TABLE TenantD", false, "rolled_back"},
        {"a table missing, a table that cannot roll back",
         "DROP TABLE TenantD; ALTER TABLE NewDaily ENGINE=MyISAM", false, "failed"},
        {"the commit's answer lost, the server then out of reach", "", true, "outcome_unknown"},
    };
    const test::TestServer& server = test::TestServer::get();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        test::ScratchDatabase db(test::currentTestName() + "_" + std::to_string(&c - cases));
        db.exec(test::kThreeRoomHotel);
        if (*c.setUp) db.exec(c.setUp);
        test::NetworkProxy proxy(server.host, server.port);
        test::DatabaseAddress address = test::addressOf(db);
        if (c.commitLost) {
            address.host = "127.0.0.1";
            address.port = proxy.port();
            proxy.loseNextCommit(Loss::AnswerLostThenDown);
        }
        QTemporaryDir folders;
        const QString hotel = folders.filePath(QStringLiteral("hotel"));
        const QString metricsFile = folders.filePath(QStringLiteral("wadrin-rate.prom"));
        test::writeHotelFolder(hotel, address,
                               "[Records]\nMetricsFile=" + metricsFile.toUtf8() + "\n");
        Workstation machine;
        QProcess* service =
            machine.startHeadless({QStringLiteral("--config"), hotel, QStringLiteral("--service")},
                                  QStringLiteral("2023-07-14 13:59:58"));
        const QRegularExpression counted(
            QStringLiteral("\nwadrin_posting_failures_total\\{[^}]*kind=\"%1\"[^}]*\\} [1-9]")
                .arg(QLatin1String(c.kind)));
        ASSERT_TRUE(waitFor([&] { return counted.match(readAll(metricsFile)).hasMatch(); }, 30000))
            << readAll(metricsFile).toStdString() << machine.systemLog().toStdString();
        EXPECT_TRUE(Workstation::terminate(service));

        const QString text = readAll(metricsFile);
        SCOPED_TRACE(text.toStdString());
        const std::vector<Sample> samples = parseExposition(text);
        for (const char* kind : {"rolled_back", "refused", "failed", "outcome_unknown"}) {
            const Sample* s = findSample(samples, "wadrin_posting_failures_total", kind);
            ASSERT_NE(s, nullptr) << kind;
            if (std::string(kind) == c.kind)
                EXPECT_GE(s->value, 1) << kind;
            else
                EXPECT_EQ(s->value, 0) << kind;
        }
        const Sample* posted = findSample(samples, "wadrin_postings_total");
        ASSERT_NE(posted, nullptr);
        EXPECT_EQ(posted->value, 0);
    }
}

// SIGHUP reads the hotel's folder again. What changed there, and its effect: good settings are
// all taken (the database, the time zone that moves the window, the metrics file moved or
// removed); settings of which one cannot be used are all left, the service saying why, and the
// posting goes where it went before. The service starts at 09:00 UTC, before every window, and
// its clock is moved to the window that the settings in use open once the reload is done.
TEST(HotelReload, WhatChangedAndItsEffect) {
    enum class Metrics { First, Moved, None };  // the file that holds the posting's figures
    struct Case {
        const char* what;
        bool otherDatabase;
        QByteArray settings;  // after the password; {first} and {moved} stand for the files
        QByteArray port;      // of the settings file, when not the server's
        QString said;
        bool taken;
        QTime windowOpens;  // UTC
        Metrics metrics;
    };
    const QByteArray first = "[Records]\nMetricsFile={first}\n";
    const Case cases[] = {
        {"another database",
         true,
         first,
         {},
         QStringLiteral("settings read again: "),
         true,
         QTime(13, 59, 58),
         Metrics::First},
        {"another time zone",
         false,
         "[Posting]\nTimeZone=Asia/Riyadh\n" + first,
         {},
         QStringLiteral("time zone Asia/Riyadh"),
         true,
         QTime(10, 59, 58),
         Metrics::First},
        {"the metrics file moved",
         false,
         "[Records]\nMetricsFile={moved}\n",
         {},
         QStringLiteral("settings read again: "),
         true,
         QTime(13, 59, 58),
         Metrics::Moved},
        {"the metrics file removed",
         false,
         "",
         {},
         QStringLiteral("settings read again: "),
         true,
         QTime(13, 59, 58),
         Metrics::None},
        {"another database on a port that is no number", true, first, "33o6",
         QStringLiteral("'33o6' is not a valid integer value"), false, QTime(13, 59, 58),
         Metrics::First},
        {"another database in a time zone that does not exist",
         true,
         "[Posting]\nTimeZone=Asia/Riad\n" + first,
         {},
         QStringLiteral("'Asia/Riad' is no time zone"),
         false,
         QTime(13, 59, 58),
         Metrics::First},
        {"another database and a metrics file that is no absolute path",
         true,
         "[Records]\nMetricsFile=wadrin-rate.prom\n",
         {},
         QStringLiteral("'wadrin-rate.prom' is no absolute path"),
         false,
         QTime(13, 59, 58),
         Metrics::First},
    };
    const auto postingsIn = [](const QString& file) {
        static const QRegularExpression postings(
            QStringLiteral("\nwadrin_postings_total\\{.*\\} (\\d+)\n"));
        const auto m = postings.match(readAll(file));
        return m.hasMatch() ? m.captured(1).toInt() : -1;
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string name = test::currentTestName() + "_" + std::to_string(&c - cases);
        test::ScratchDatabase db(name);
        db.exec(test::kThreeRoomHotel +
                ";INSERT INTO DailyRate (XDate, XTime) VALUES ('2023-07-13', '14:00:00.5')");
        test::ScratchDatabase other(name + "_other");
        other.exec(test::kThreeRoomHotel);
        QTemporaryDir folders;
        const QString hotel = folders.filePath(QStringLiteral("hotel"));
        const QString firstFile = folders.filePath(QStringLiteral("first.prom"));
        const QString movedFile = folders.filePath(QStringLiteral("moved.prom"));
        const auto withFiles = [&](QByteArray settings) {
            return settings.replace("{first}", firstFile.toUtf8())
                .replace("{moved}", movedFile.toUtf8());
        };
        test::writeHotelFolder(hotel, test::addressOf(db), withFiles(first));

        Workstation machine;
        const QProcessEnvironment clock = machine.movableServiceClock(
            QDateTime(QDate(2023, 7, 14), QTime(9, 0), QTimeZone::utc()));
        QProcess* service = machine.startHeadless(
            {QStringLiteral("--config"), hotel, QStringLiteral("--service")}, QString(), clock);
        // Written once the service has started and read its settings.
        ASSERT_TRUE(waitFor([&] { return postingsIn(firstFile) == 0; }, 30000))
            << machine.standardError(service).toStdString();

        test::DatabaseAddress address = test::addressOf(c.otherDatabase ? other : db);
        test::writeHotelFolder(hotel, address, withFiles(c.settings));
        if (!c.port.isEmpty()) {
            QFile file(hotel + QStringLiteral("/wadrinIP.txt"));
            ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
            file.write(QByteArray::fromStdString(address.host + "\r\n" + address.user +
                                                 "\r\n\r\n\r\n\r\n\r\n" + address.database +
                                                 "\r\n") +
                       c.port + "\r\n");
        }
        ::kill(static_cast<pid_t>(service->processId()), SIGHUP);
        const QString notReadAgain = QStringLiteral(
            "The settings were not read again; the service goes on with those it "
            "has: ");
        ASSERT_TRUE(waitFor(
            [&] {
                const QString log = machine.systemLog();
                return log.contains(QStringLiteral("settings read again: ")) ||
                       log.contains(notReadAgain);
            },
            20000))
            << machine.systemLog().toStdString();
        const QString log = machine.systemLog();
        EXPECT_TRUE(log.contains(c.said)) << log.toStdString();
        EXPECT_EQ(log.contains(notReadAgain), !c.taken) << log.toStdString();
        if (c.taken && c.otherDatabase) {
            EXPECT_TRUE(log.contains(QString::fromStdString(", database " + other.name() + ",")))
                << log.toStdString();
        }
        // A file moved to is written at once.
        if (c.metrics == Metrics::Moved) {
            EXPECT_TRUE(waitFor([&] { return postingsIn(movedFile) == 0; }, 10000));
        }

        machine.moveClockTo(QDateTime(QDate(2023, 7, 14), c.windowOpens, QTimeZone::utc()));
        test::ScratchDatabase& posted = c.taken && c.otherDatabase ? other : db;
        test::ScratchDatabase& notPosted = &posted == &db ? other : db;
        ASSERT_TRUE(waitFor([&] { return summaries(posted, "2023-07-14") == 1; }, 30000))
            << machine.systemLog().toStdString();
        EXPECT_EQ(markers(notPosted, "2023-07-14"), 0);
        // The figures reach the file in use, and no other.
        const QString inUse = c.metrics == Metrics::First   ? firstFile
                              : c.metrics == Metrics::Moved ? movedFile
                                                            : QString();
        if (!inUse.isEmpty()) {
            EXPECT_TRUE(waitFor([&] { return postingsIn(inUse) == 1; }, 10000))
                << readAll(inUse).toStdString();
        }
        for (const QString& file : {firstFile, movedFile}) {
            if (file != inUse) {
                EXPECT_LE(postingsIn(file), 0) << file.toStdString();
            }
        }
        EXPECT_FALSE(QFile::exists(folders.filePath(QStringLiteral("hotel/wadrin-rate.prom"))));
        EXPECT_TRUE(Workstation::terminate(service));
        EXPECT_EQ(service->exitCode(), 0);
    }
}
