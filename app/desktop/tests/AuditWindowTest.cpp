// The night auditor's windows, opened from the poster's menu on the offscreen platform against a
// hotel, beside what the real executable's --preview and --report say for the same date.
#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QDateEdit>
#include <QFile>
#include <QHeaderView>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QPrinter>
#include <QProcess>
#include <QSignalSpy>
#include <QSortFilterProxyModel>
#include <QStandardItemModel>
#include <QTableView>
#include <QTemporaryDir>
#include <QTimer>
#include <QTreeWidget>

#include "app/desktop/AuditWindow.h"
#include "app/desktop/AuditWindows.h"
#include "posting/PostingSystem.h"
#include "support/CsvText.h"
#include "support/FakeClock.h"
#include "support/HotelRows.h"
#include "support/PostingInternals.h"
#include "support/ProgramRunner.h"
#include "support/TemporaryHome.h"
#include "support/TestDatabase.h"
#include "support/ThreeRoomHotel.h"
#include "ui/PosterWindow.h"

// Texts in a failed expectation as text.
inline void PrintTo(const QString& text, std::ostream* out) {
    *out << '"' << text.toStdString() << '"';
}

namespace wadrin {
namespace {

const auto* const kHome = ::testing::AddGlobalTestEnvironment(new test::TemporaryHomeEnvironment);

const DateTimeValue k14March = datetime::encodeDate(2023, 3, 14);

// The three-room hotel with two rooms more: 301 charged 110 for four persons (an amount that
// sorts after 80 as text, before it as a number) and 302 resident without a price row (a
// finding).
const std::string kHotel =
    test::kThreeRoomHotel + ";" +
    test::priceRowsSql({{.room = 301, .type = 1, .prices = {60, 80, 95, 110, 120, 130}}}) + ";" +
    test::residentRowsSql({{.room = 301,
                            .pf = 74,
                            .persons = 4,
                            .enterDate = "2023-03-10",
                            .enterTime = "12:00:00",
                            .invoice = 9004},
                           {.room = 302,
                            .pf = 75,
                            .enterDate = "2023-03-10",
                            .enterTime = "12:00:00",
                            .invoice = 9005}});

// An empty string on timeout makes the later contains() checks fail, and they print what was read.
QString pdfText(const QString& path) {
    QProcess p;
    p.start(QStringLiteral("pdftotext"), {QStringLiteral("-layout"), path, QStringLiteral("-")});
    if (!p.waitForFinished(30000)) return QString();
    return QString::fromUtf8(p.readAllStandardOutput());
}

// An unreadable file gives an empty string, which then fails the comparison with the command's
// output.
QString fileText(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? QString::fromUtf8(f.readAll()) : QString();
}

// Members are built in declaration order: the database before the workstation that uses it, and
// the clock before the posting, form and windows that read it.
class AuditWindowTest : public ::testing::Test {
  protected:
    // The hotel rows are written before the posting is pointed at the database. The clock timer is
    // stopped so that ticks come only from a test's explicit form.tick() calls.
    AuditWindowTest() {
        db.exec(kHotel);
        test::useDatabase(form.posting(), db);
        form.clockTimer.stop();
        form.show();
    }

    // Opens the menu's entry and waits for its window's first reading.
    AuditWindow* openFromMenu(QAction* entry, AuditKind kind) {
        // The window exists only after the trigger; a null result or a 30-second timeout makes the
        // caller's ASSERT_NE fail.
        entry->trigger();
        AuditWindow* w = windows.window(kind);
        if (!w) return nullptr;
        QSignalSpy shown(w, &AuditWindow::readingShown);
        if (!shown.wait(30000)) return nullptr;
        return w;
    }

    // The window against the command: the CSV file the same bytes, the table's cells the CSV's,
    // the findings and totals those of the JSON.
    void expectAsTheCommand(AuditWindow& w, const QStringList& command, const QString& at) {
        // The same command is run twice, once in each format, at the same clock time as the
        // window's reading.
        const auto csv = station.run(command + QStringList{"--format=csv"}, at);
        const auto json = station.run(command + QStringList{"--format=json"}, at);
        ASSERT_TRUE(csv.finished && json.finished) << csv.describe() << json.describe();
        ASSERT_TRUE(w.reading().readable) << w.reading().report.statusLine.toStdString();

        const QString csvPath = dir.filePath("window.csv");
        ASSERT_TRUE(w.saveCsv(csvPath));
        EXPECT_EQ(fileText(csvPath), csv.out);

        const std::vector<QStringList> rows = test::parseCsv(csv.out);
        // The CSV's first row is the header, so the table has one row fewer, and cell (r, c) is
        // compared with CSV row r + 1.
        ASSERT_EQ(w.model->rowCount() + 1, int(rows.size())) << csv.describe();
        ASSERT_EQ(w.model->columnCount(), rows.front().size());
        for (int r = 0; r < w.model->rowCount(); ++r)
            for (int c = 0; c < w.model->columnCount(); ++c)
                EXPECT_EQ(w.model->item(r, c)->text(), rows[std::size_t(r) + 1][c])
                    << "row " << r << " column " << c;

        const QJsonObject report = QJsonDocument::fromJson(json.out.toUtf8()).object();
        const QJsonArray findings = report.value("findings").toArray();
        int shownFindings = 0;
        for (int i = 0; i < w.findingsList->topLevelItemCount(); ++i) {
            const QTreeWidgetItem* item = w.findingsList->topLevelItem(i);
            // A row with an empty room column is the "no findings" placeholder and is matched
            // against no JSON entry.
            if (item->text(0).isEmpty()) continue;  // "no findings"
            ASSERT_LT(shownFindings, findings.size());
            const QJsonObject f = findings[shownFindings++].toObject();
            EXPECT_EQ(item->text(0), QString::number(f.value("room").toInt()));
            EXPECT_EQ(item->text(1), f.value("finding").toString());
        }
        EXPECT_EQ(shownFindings, findings.size()) << json.describe();

        const QJsonObject totals = report.value("totals").toObject();
        ASSERT_FALSE(totals.isEmpty()) << json.describe();
        // Counts whose names end in "lines" are shown without decimals; others are shown with
        // three, e.g. 245.5 as "245.500".
        for (const QString& name : totals.keys())
            EXPECT_TRUE(w.totalsLabel->text().contains(
                AuditWindow::fieldTitle(name) + QStringLiteral(": ") +
                QString::number(totals.value(name).toDouble(), 'f',
                                name.endsWith(QLatin1String("lines")) ? 0 : 3)))
                << w.totalsLabel->text().toStdString() << " " << name.toStdString();
    }

    test::ScratchDatabase db{test::currentTestName()};
    test::Workstation station{db};
    test::FixedClock clock{k14March + datetime::encodeTime(10, 30, 0)};
    PostingSystem posting{clock};
    PosterWindow form{posting};
    AuditWindows windows{form, clock};
    QTemporaryDir dir;
};

TEST_F(AuditWindowTest, TonightsChargesShowThePreviewSortFilterAndGoOnPaper) {
    AuditWindow* w = openFromMenu(form.tonightsChargesAction, AuditKind::TonightsCharges);
    ASSERT_NE(w, nullptr);
    EXPECT_TRUE(w->isVisible());
    EXPECT_TRUE(form.isVisible());
    EXPECT_EQ(w->reading().date, k14March);
    expectAsTheCommand(*w, {"--preview", "2023-03-14"}, "2023-03-14 10:30:00");

    // By amount, largest first, as numbers: 110 before 80.
    const int amount = int(w->reading().report.columns.indexOf("amount"));
    // As text, descending order would put "80.000" before "110.000"; the expected list below
    // proves the sort is numeric.
    w->table->sortByColumn(amount, Qt::DescendingOrder);
    QStringList amounts;
    for (int r = 0; r < w->rows->rowCount(); ++r)
        amounts << w->rows->index(r, amount).data().toString();
    // 110 + 80 + 55.5 + 0 + 0 = 245.5, the total checked on paper below.
    EXPECT_EQ(amounts, (QStringList{"110.000", "80.000", "55.500", "0.000", "0.000"}));
    // By room, descending.
    w->table->sortByColumn(0, Qt::DescendingOrder);
    EXPECT_EQ(w->rows->index(0, 0).data().toString(), "302");

    // Only 302, the resident without a price row, has a finding.
    w->onlyFindings->setChecked(true);
    ASSERT_EQ(w->rows->rowCount(), 1);
    EXPECT_EQ(w->rows->index(0, 0).data().toString(), "302");
    w->onlyFindings->setChecked(false);
    // With the filter off, all five rooms come back: 105, 201, 202, 301 and 302.
    EXPECT_EQ(w->rows->rowCount(), 5);

    // On paper: every room and the total, with the page's number.
    const QString pdf = dir.filePath("charges.pdf");
    ASSERT_TRUE(w->savePdf(pdf));
    // print() is sent to a PDF printer so that its output can be read back by pdftotext, the same
    // way as savePdf's file.
    QPrinter printer;
    printer.setOutputFormat(QPrinter::PdfFormat);
    printer.setOutputFileName(dir.filePath("printed.pdf"));
    w->print(printer);
    for (const QString& path : {pdf, dir.filePath("printed.pdf")}) {
        const QString text = pdfText(path);
        for (const char* room : {"105", "201", "202", "301", "302"})
            EXPECT_TRUE(text.contains(room)) << room << "\n" << text.toStdString();
        // On the last page, "Totals" and the line of totals under it.
        const QStringList lines = text.split(u'\n');
        // Needs a line that is exactly "Totals" with at least one line before it; the next line
        // must hold only the total.
        const qsizetype totals = lines.indexOf(QStringLiteral("Totals"));
        ASSERT_GT(totals, 0) << text.toStdString();
        ASSERT_LT(totals + 1, lines.size());
        EXPECT_EQ(lines[totals + 1].trimmed(), QStringLiteral("245.500")) << text.toStdString();
        EXPECT_TRUE(text.contains("Page 1 of 1")) << text.toStdString();
    }

    // Closing it closes only it.
    w->close();
    // Closing takes effect only once deferred deletes are delivered; before that, the lookup could
    // still find the window.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_EQ(windows.window(AuditKind::TonightsCharges), nullptr);
    EXPECT_TRUE(form.isVisible());
}

TEST_F(AuditWindowTest, ThePostingReportShowsTheLatestPostedDateAndTonightTheNextDay) {
    // The 14 March posting runs at 14:00, and room 105's price changes only afterwards, so the
    // report is checked against a database whose prices differ from those posted.
    clock.set(2023, 3, 14, 14, 0, 0);
    ASSERT_EQ(posting.postDate(k14March), PostingOutcome::Posted);
    db.exec("UPDATE Price SET Price2 = 85 WHERE Room = 105");
    clock.set(2023, 3, 14, 15, 0, 0);

    AuditWindow* report = openFromMenu(form.postingReportAction, AuditKind::PostingReport);
    ASSERT_NE(report, nullptr);
    EXPECT_EQ(report->reading().date, k14March);
    expectAsTheCommand(*report, {"--report", "2023-03-14"}, "2023-03-14 15:00:00");

    // Another date, chosen in the window: 13 March was never posted.
    report->dateEdit->setDate(QDate(2023, 3, 13));
    // The spy is made before refresh() so that a reading shown at once is not missed.
    QSignalSpy reread(report, &AuditWindow::readingShown);
    report->refresh();
    ASSERT_TRUE(reread.wait(30000));
    // One day before 14 March, the date picked in the window.
    EXPECT_EQ(report->reading().date, k14March - 1);
    EXPECT_TRUE(report->reading().report.statusLine.contains("2023-03-13: not posted"))
        << report->reading().report.statusLine.toStdString();

    // Today posted: tonight's charges are those of the next posting.
    AuditWindow* tonight = openFromMenu(form.tonightsChargesAction, AuditKind::TonightsCharges);
    ASSERT_NE(tonight, nullptr);
    // 14 March is already posted, so tonight's preview moves on to 15 March.
    EXPECT_EQ(tonight->reading().date, k14March + 1);
    expectAsTheCommand(*tonight, {"--preview", "2023-03-15"}, "2023-03-14 15:00:00");
    EXPECT_EQ(report->isVisible(), true);
}

TEST_F(AuditWindowTest, APreviewRefreshingAcrossTwoOClockLeavesThePostingAsItWas) {
    // One second before 14:00, so the first reading is still for 14 March.
    clock.set(2023, 3, 14, 13, 59, 59);
    AuditWindow* w = openFromMenu(form.tonightsChargesAction, AuditKind::TonightsCharges);
    ASSERT_NE(w, nullptr);
    EXPECT_EQ(w->reading().date, k14March);

    // The window refreshed over and over, also in the posting's pauses, while the ticks of
    // 14:00:00 and 14:00:01 come.
    int refreshesInTheRun = 0;
    QTimer refresher;
    QObject::connect(&refresher, &QTimer::timeout, [&] {
        // Counts the refreshes that ran while the posting's connection was inside a transaction;
        // the EXPECT_GT below proves that the interleaving really happened.
        if (test::PostingInternals::connection(form.posting()).inTransaction()) ++refreshesInTheRun;
        w->refresh();
    });
    // A zero interval fires on each pass of the event loop, i.e. whenever the posting's ticks give
    // control back to it.
    refresher.start(0);
    w->refresh();
    clock.set(2023, 3, 14, 14, 0, 0);
    form.tick();
    clock.set(2023, 3, 14, 14, 0, 1);
    form.tick();
    refresher.stop();
    EXPECT_GT(refreshesInTheRun, 0);
    // These counts must stay what a single posting leaves; neither the second tick nor the
    // refreshes may add rows.
    EXPECT_EQ(db.count("DailyRate"), 1);
    EXPECT_EQ(db.count("InvDetails"), 3);
    EXPECT_EQ(db.count("NewDaily"), 3);

    // Read after the posting: tonight's charges are the next day's.
    QSignalSpy shown(w, &AuditWindow::readingShown);
    // A refresh started by the timer may still be running; waiting for it first keeps its
    // readingShown from being counted as the next refresh's.
    if (w->isReading()) {
        ASSERT_TRUE(shown.wait(30000));
    }
    w->refresh();
    ASSERT_TRUE(shown.wait(30000));
    EXPECT_EQ(w->reading().date, k14March + 1);
}

}  // namespace
}  // namespace wadrin
