// Text read from the database on the auditor's terminal: the table format shows control
// characters as escapes, never as commands to the terminal; CSV and JSON keep the text exact.
#include <gtest/gtest.h>

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include "app/commands/ReportOutput.h"
#include "posting/PostingSystem.h"
#include "support/CsvText.h"
#include "support/FakeClock.h"
#include "support/PostingInternals.h"
#include "support/ProgramRunner.h"
#include "support/RecordingView.h"
#include "support/TestDatabase.h"
#include "support/ThreeRoomHotel.h"

using namespace wadrin;

namespace {

// Whether the text holds a character that a terminal takes as a command or a line's end, other
// than the line feeds that end the lines.
bool holdsControls(const QString& text) {
    for (const QChar c : text)
        if (c != u'\n' && c.category() == QChar::Other_Control) return true;
    return false;
}

// A title that clears the screen and renames the terminal window, a bell, a line break, a tab, a
// carriage return and the one-character CSI of C1.
const QString kHostile = QStringLiteral("desk\x1b[2J\x1b]0;owned\x07\nnext\tline\rover\u009b1m");
const QString kShown = QStringLiteral("desk\\x1b[2J\\x1b]0;owned\\x07\\nnext\\tline\\rover\\x9b1m");

TEST(TerminalText, TheTableEscapesControlsAndCsvAndJsonKeepThemExact) {
    Report report;
    report.statusLine = QStringLiteral("WADRIN REPORT OK - on ") + kHostile;
    report.status = QStringLiteral("OK");
    report.heading << QStringLiteral("Trace: start on ") + kHostile;
    report.rowsName = QStringLiteral("rooms");
    report.columns = {QStringLiteral("room"), QStringLiteral("notes")};
    report.rows = {{ReportValue::integer(101), ReportValue::text(kHostile)},
                   {ReportValue::integer(102), ReportValue::text(QStringLiteral("plain"))}};
    report.findingPrefix = QStringLiteral("FINDING ");
    report.findings = {{101, kHostile}};
    report.closing << QStringLiteral("Result: ") + kHostile;

    const QString table = formatReport(report, ReportFormat::Table);
    EXPECT_FALSE(holdsControls(table)) << table.toStdString();
    const QStringList lines = table.split(u'\n', Qt::SkipEmptyParts);
    const QStringList expected = {
        QStringLiteral("WADRIN REPORT OK - on ") + kShown,
        QStringLiteral("Trace: start on ") + kShown,
        QStringLiteral("room  notes"),
        QStringLiteral("101  ") + kShown,
        QStringLiteral("102  plain"),
        QStringLiteral("FINDING ") + kShown,
        QStringLiteral("Result: ") + kShown,
    };
    EXPECT_EQ(lines, expected) << table.toStdString();

    const std::vector<QStringList> csv = test::parseCsv(formatReport(report, ReportFormat::Csv));
    ASSERT_EQ(csv.size(), 3u);
    EXPECT_EQ(csv[1], (QStringList{QStringLiteral("101"), kHostile}));

    QJsonParseError error;
    const QJsonObject json =
        QJsonDocument::fromJson(formatReport(report, ReportFormat::Json).toUtf8(), &error).object();
    ASSERT_EQ(error.error, QJsonParseError::NoError) << error.errorString().toStdString();
    EXPECT_EQ(json.value("rooms").toArray()[0].toObject().value("notes").toString(), kHostile);
    EXPECT_EQ(json.value("findings").toArray()[0].toObject().value("finding").toString(), kHostile);
}

// A trace row written by hand with a computer name that would take over the terminal.
TEST(TerminalText, TheReportShowsAHostileComputerNameEscapedAndItsJsonExact) {
    test::ScratchDatabase db(test::currentTestName());
    db.exec(test::kThreeRoomHotel);
    {
        const DateTimeValue date = datetime::encodeDate(2023, 3, 14);
        test::FixedClock clock(date + datetime::encodeTime(14, 0, 0));
        test::RecordingView view;
        PostingSystem posting(clock, view);
        test::useDatabase(posting, db);
        ASSERT_EQ(posting.postDate(date), PostingOutcome::Posted);
    }
    db.exec(
        "UPDATE Traceop SET PC = CONCAT('desk', CHAR(27), '[2J', CHAR(27), ']0;owned', CHAR(7), "
        "CHAR(10), 'next', CHAR(9), 'line', CHAR(13), 'over')");
    const QString hostile = QStringLiteral("desk\x1b[2J\x1b]0;owned\x07\nnext\tline\rover");
    const QString shown = QStringLiteral("desk\\x1b[2J\\x1b]0;owned\\x07\\nnext\\tline\\rover");

    test::Workstation station(db);
    const QString at = QStringLiteral("2023-03-20 09:00:00");
    const auto table = station.run({"--report", "2023-03-14"}, at);
    EXPECT_EQ(table.exitCode, 0) << table.describe();
    EXPECT_FALSE(holdsControls(table.out)) << table.describe();
    EXPECT_TRUE(table.out.contains(QStringLiteral(" at 14:00:00 on ") + shown + u'\n'))
        << table.describe();

    const auto json = station.run({"--report", "2023-03-14", "--format=json"}, at);
    EXPECT_EQ(json.exitCode, 0) << json.describe();
    QJsonParseError error;
    const QJsonObject document = QJsonDocument::fromJson(json.out.toUtf8(), &error).object();
    ASSERT_EQ(error.error, QJsonParseError::NoError) << json.describe();
    const QJsonArray trace = document.value("trace").toArray();
    ASSERT_FALSE(trace.isEmpty()) << json.describe();
    for (const QJsonValue& row : trace)
        EXPECT_EQ(row.toObject().value("computer").toString(), hostile) << json.describe();
}

}  // namespace
