// A hotel's service as a metrics system and an administrator see it: the metrics file it keeps
// for node_exporter's textfile collector, and a reload of settings that moves the hotel to
// another time zone. The real executable under a faked clock, on a machine kept in UTC.
#include <gtest/gtest.h>
#include <signal.h>

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTimeZone>
#include <map>
#include <set>

#include "support/ProgramRunner.h"
#include "support/TestDatabase.h"
#include "support/ThreeRoomHotel.h"
#include "support/TraceBytes.h"

using namespace wadrin;
using test::waitFor;
using test::Workstation;

namespace {

long long summaries(test::ScratchDatabase& db, const std::string& date) {
    return std::stoll(db.scalar("SELECT COUNT(*) FROM Traceop WHERE HEX(Operation) = '" +
                                test::kSummaryActionHex + "' AND XDate = '" + date + "'"));
}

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
    QProcess* service = machine.startHeadless(
        {QStringLiteral("--config"), hotel, QStringLiteral("--service")}, QString(), clock);
    QProcess* otherService = machine.startHeadless(
        {QStringLiteral("--config"), other, QStringLiteral("--service")}, QString(), clock);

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
    EXPECT_GE(value("wadrin_last_posting_duration_seconds"), 0);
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

// A reload after the hotel's time zone was changed: the window moves with it. The machine is in
// UTC; at 12:59:57 UTC the old zone (Asia/Riyadh, 15:59:57) is past its window and the new one
// (Europe/Lisbon in summer, 13:59:57) just before it.
TEST(HotelReload, SighupWithAnotherTimeZoneMovesTheWindow) {
    test::ScratchDatabase db(test::currentTestName());
    db.exec(test::kThreeRoomHotel +
            ";INSERT INTO DailyRate (XDate, XTime) VALUES ('2023-07-13', '14:00:00.5')");
    QTemporaryDir folders;
    const QString hotel = folders.filePath(QStringLiteral("hotel"));
    test::writeHotelFolder(hotel, test::addressOf(db), "[Posting]\nTimeZone=Asia/Riyadh\n");

    Workstation machine;
    const QProcessEnvironment clock =
        machine.movableClock(QDateTime(QDate(2023, 7, 14), QTime(12, 59, 40), QTimeZone::utc()));
    QProcess* service = machine.startHeadless(
        {QStringLiteral("--config"), hotel, QStringLiteral("--service")}, QString(), clock);
    ASSERT_TRUE(test::waitForWholeTicks(db, 1, 30000))
        << machine.standardError(service).toStdString();

    test::writeHotelFolder(hotel, test::addressOf(db), "[Posting]\nTimeZone=Europe/Lisbon\n");
    ::kill(static_cast<pid_t>(service->processId()), SIGHUP);
    ASSERT_TRUE(waitFor(
        [&] { return machine.systemLog().contains(QStringLiteral("time zone Europe/Lisbon")); },
        20000))
        << machine.systemLog().toStdString();
    EXPECT_EQ(db.count("DailyRate"), 1);

    machine.moveClockTo(QDateTime(QDate(2023, 7, 14), QTime(12, 59, 57), QTimeZone::utc()));
    ASSERT_TRUE(waitFor([&] { return summaries(db, "2023-07-14") == 1; }, 30000))
        << machine.standardError(service).toStdString();
    // Written by the hotel's new clock: inside 14:00-14:05 in Lisbon.
    const auto rows =
        db.rows("SELECT MIN(XTime), MAX(XTime) FROM DailyRate WHERE XDate = '2023-07-14'");
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_GE(rows[0][0].substr(0, 8), "14:00:00");
    EXPECT_LE(rows[0][1].substr(0, 8), "14:05:00");
    EXPECT_TRUE(Workstation::terminate(service));
    EXPECT_EQ(service->exitCode(), 0);
}
