/*
 * Reads an audit report away from the window's thread and shows it in a window. readAudit opens
 * its own session, settles which date to report on and turns any exception into an unreadable
 * report. refresh captures the settings, today and the chosen date by value and runs readAudit
 * through QtConcurrent; the watcher's finished signal brings the result back to showReading.
 * showReading keeps the reading in reading_ and fills the summary, the findings list and a model
 * behind a sort and filter proxy. Saving, printing and the title all work from reading_, the last
 * reading shown.
 */
#include "app/desktop/AuditWindow.h"

#include "app/desktop/AuditPaper.h"

#include <QCheckBox>
#include <QDateEdit>
#include <QFile>
#include <QFileDialog>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPdfWriter>
#include <QPrintDialog>
#include <QPrinter>
#include <QPushButton>
#include <QSortFilterProxyModel>
#include <QStandardItemModel>
#include <QTableView>
#include <QTreeWidget>
#include <QVBoxLayout>
#include <QtConcurrent/QtConcurrentRun>
#include <algorithm>
#include <chrono>
#include <cmath>
#include <set>

#include "app/commands/AuditCommands.h"
#include "app/commands/CommandOutput.h"
#include "base/Clock.h"
#include "base/Regional.h"
#include "db/Session.h"
#include "posting/LastPostingDate.h"
#include "posting/PostingPreview.h"

namespace wadrin {

namespace {

// How long the report's connection waits for the server at most, for each answer.
constexpr std::chrono::seconds kReadWaitLimit(30);

// The table's roles: what a column sorts by, and whether the row's room has findings ("1").
constexpr int kSortRole = Qt::UserRole;
constexpr int kHasFindingRole = Qt::UserRole + 1;

// kFindingColour marks each finding and the rows of rooms with findings. kUnreadableColour marks
// the one row an unreadable report adds to the findings list. kNoFindingColour marks the row
// saying a readable report found nothing.
const QColor kFindingColour(255, 226, 170);
const QColor kUnreadableColour(255, 200, 200);
const QColor kNoFindingColour(205, 240, 205);

// Counts whole days after a fixed base date, and floor drops the fraction for the time of day:
// 2.75 gives the base plus 2 days, and -0.25 gives the day before the base.
QDate qDateOf(DateTimeValue date) {
    return QDate(1899, 12, 30).addDays(static_cast<qint64>(std::floor(date)));
}

DateTimeValue dateValueOf(const QDate& date) {
    return static_cast<DateTimeValue>(QDate(1899, 12, 30).daysTo(date));
}

std::set<int> roomsWithFindings(const Report& report) {
    std::set<int> rooms;
    for (const ReportFinding& f : report.findings)
        if (f.room != 0) rooms.insert(f.room);
    return rooms;
}

}  // namespace

AuditReading readAudit(AuditKind kind, const ConnectionSettings& settings, DateTimeValue today,
                       DateTimeValue date) {
    // Tonight's charges ignore date and start from today; the posting report takes date as given,
    // with 0 meaning the latest posted date.
    const bool preview = kind == AuditKind::TonightsCharges;
    AuditReading reading;
    reading.date = preview ? today : date;
    try {
        // The session lives only inside the try, so it goes out of scope on the way to the catch
        // as well as on success.
        Session session;
        session.connection.configure(settings);
        session.connection.setWaitLimit(kReadWaitLimit);
        session.connection.open();
        reading.hotel = readHotelInfo(session).topHeader;
        if (preview) {
            // Once today is posted, tonight's charges are those of the next posting.
            PostingPreview planned = previewPosting(session, today);
            if (!planned.markerTimes.empty()) planned = previewPosting(session, today + 1);
            // The date comes from the preview itself, so the title names the night actually
            // previewed: today, or today + 1.
            reading.date = planned.date;
            reading.report = previewReportOf(planned);
        } else {
            // The fallbacks run in order: the date asked for, else the latest posted date, else
            // today when nothing was ever posted.
            if (reading.date == 0) reading.date = readLastPostingDate(session, today);
            if (reading.date == 0) reading.date = today;
            reading.report = postingReportOf(session, reading.date);
        }
        reading.readable = true;
    } catch (const std::exception& e) {
        // reading.date can be 0 here only for a posting report asked for the latest date whose
        // lookup had not finished. Tonight's charges start with today already set.
        reading.readable = false;
        // The posting report of the latest date cannot name its date before it is read.
        const QString what = reading.date == 0 ? QStringLiteral("the latest posted date")
                                               : command_output::isoDate(reading.date);
        reading.report = unreadableReport(preview, what, QString::fromUtf8(e.what()));
    }
    return reading;
}

// Looks the field name up in a fixed table. QT_TRANSLATE_NOOP only marks each English title for
// the translation tools under the class's context, and tr translates it at call time, so a title
// follows whichever translator is installed then.
QString AuditWindow::fieldTitle(const QString& name) {
    static const std::pair<const char*, const char*> kTitles[] = {
        {"room", QT_TRANSLATE_NOOP("wadrin::AuditWindow", "Room")},
        {"persons", QT_TRANSLATE_NOOP("wadrin::AuditWindow", "Persons")},
        {"charged", QT_TRANSLATE_NOOP("wadrin::AuditWindow", "Charged")},
        {"reason", QT_TRANSLATE_NOOP("wadrin::AuditWindow", "Reason")},
        {"base_price", QT_TRANSLATE_NOOP("wadrin::AuditWindow", "Base price")},
        {"source", QT_TRANSLATE_NOOP("wadrin::AuditWindow", "Price from")},
        {"amount", QT_TRANSLATE_NOOP("wadrin::AuditWindow", "Amount")},
        {"flag", QT_TRANSLATE_NOOP("wadrin::AuditWindow", "Flag")},
        {"note", QT_TRANSLATE_NOOP("wadrin::AuditWindow", "Note")},
        {"invoice_lines", QT_TRANSLATE_NOOP("wadrin::AuditWindow", "Invoice lines")},
        {"invoice_amount", QT_TRANSLATE_NOOP("wadrin::AuditWindow", "Invoice amount")},
        {"ledger_lines", QT_TRANSLATE_NOOP("wadrin::AuditWindow", "Ledger lines")},
        {"ledger_amount", QT_TRANSLATE_NOOP("wadrin::AuditWindow", "Ledger amount")},
        {"charged_now", QT_TRANSLATE_NOOP("wadrin::AuditWindow", "Charged now")},
        {"persons_now", QT_TRANSLATE_NOOP("wadrin::AuditWindow", "Persons now")},
        {"source_now", QT_TRANSLATE_NOOP("wadrin::AuditWindow", "Price from now")},
        {"amount_now", QT_TRANSLATE_NOOP("wadrin::AuditWindow", "Amount now")},
        {"difference", QT_TRANSLATE_NOOP("wadrin::AuditWindow", "Difference")},
    };
    for (const auto& [field, title] : kTitles)
        if (name == QLatin1String(field)) return tr(title);
    return name;
}

AuditWindow::AuditWindow(AuditKind kind, std::function<ConnectionSettings()> settings,
                         const Clock& clock, QWidget* parent)
    : QWidget(parent, Qt::Window), kind_(kind), settings_(std::move(settings)), clock_(clock) {
    // The window deletes itself when closed; AuditWindows holds it through a QPointer, which then
    // turns null, so the next opening builds a new window.
    setAttribute(Qt::WA_DeleteOnClose);
    setObjectName(kind == AuditKind::TonightsCharges ? QStringLiteral("TonightsChargesWindow")
                                                     : QStringLiteral("PostingReportWindow"));
    setLayoutDirection(QLocale().textDirection());
    setWindowTitle(title());
    resize(820, 560);

    auto* layout = new QVBoxLayout(this);
    // The order matters: addRoomTable connects onlyFindings, which addFindings creates, and
    // refresh needs refreshButton and readAtLabel from addButtons. dateEdit stays null for
    // tonight's charges.
    if (kind == AuditKind::PostingReport) addDateEdit(layout);
    addFindings(layout);
    addRoomTable(layout);
    addButtons(layout);

    // The watcher lives on the window's thread, so finished, and with it showReading, runs there
    // and never on the worker thread.
    connect(&watcher_, &QFutureWatcher<AuditReading>::finished, this,
            [this] { showReading(watcher_.result()); });
    // There is nothing to save or print before the first reading. showReading enables these
    // buttons, and they stay enabled through later refreshes, exporting the reading still shown.
    for (QPushButton* b : {csvButton, printButton, pdfButton}) b->setEnabled(false);
    refresh();
}

void AuditWindow::addDateEdit(QVBoxLayout* layout) {
    auto* top = new QHBoxLayout;
    top->addWidget(new QLabel(tr("Date:"), this));
    dateEdit = new QDateEdit(this);
    // The locale's pattern with ASCII digits, as the main window shows dates.
    dateEdit->setLocale(QLocale::c());
    dateEdit->setDisplayFormat(RegionalSettings::system().shortDateFormat());
    dateEdit->setCalendarPopup(true);
    // This is only a first guess: the first refresh reads the latest posted date regardless, and
    // showReading then sets the edit to the date actually read.
    dateEdit->setDate(qDateOf(clock_.date()));
    top->addWidget(dateEdit);
    top->addStretch(1);
    layout->addLayout(top);
}

void AuditWindow::addFindings(QVBoxLayout* layout) {
    summaryLabel = new QLabel(this);
    summaryLabel->setWordWrap(true);
    summaryLabel->setTextInteractionFlags(Qt::TextSelectableByMouse);
    summaryLabel->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Minimum);
    layout->addWidget(summaryLabel);

    layout->addWidget(new QLabel(tr("Findings"), this));
    findingsList = new QTreeWidget(this);
    findingsList->setColumnCount(2);
    findingsList->setHeaderLabels({tr("Room"), tr("Finding")});
    findingsList->setRootIsDecorated(false);
    findingsList->setMaximumHeight(150);
    layout->addWidget(findingsList);

    onlyFindings = new QCheckBox(tr("Only rooms with findings"), this);
    layout->addWidget(onlyFindings);
}

// The rooms, sortable by any column and filtered to those with findings on request; the totals
// and when the rows were read under them.
void AuditWindow::addRoomTable(QVBoxLayout* layout) {
    // The view shows the proxy, not the model, so sorting and filtering change only what the proxy
    // presents while showReading rewrites the model.
    model = new QStandardItemModel(this);
    rows = new QSortFilterProxyModel(this);
    rows->setSourceModel(model);
    rows->setSortRole(kSortRole);
    rows->setFilterRole(kHasFindingRole);
    rows->setFilterKeyColumn(0);
    table = new QTableView(this);
    table->setModel(rows);
    table->setSortingEnabled(true);
    table->setEditTriggers(QAbstractItemView::NoEditTriggers);
    table->setSelectionBehavior(QAbstractItemView::SelectRows);
    table->verticalHeader()->hide();
    table->horizontalHeader()->setSortIndicator(0, Qt::AscendingOrder);
    layout->addWidget(table, 1);
    connect(onlyFindings, &QCheckBox::toggled, this, [this](bool only) {
        // The fixed-string filter keeps flags containing "1", so rows flagged "0" are hidden; an
        // empty string accepts every row.
        rows->setFilterFixedString(only ? QStringLiteral("1") : QString());
    });

    totalsLabel = new QLabel(this);
    totalsLabel->setTextInteractionFlags(Qt::TextSelectableByMouse);
    QFont bold = totalsLabel->font();
    bold.setBold(true);
    totalsLabel->setFont(bold);
    layout->addWidget(totalsLabel);
    readAtLabel = new QLabel(this);
    layout->addWidget(readAtLabel);
}

void AuditWindow::addButtons(QVBoxLayout* layout) {
    auto* buttons = new QHBoxLayout;
    refreshButton = new QPushButton(tr("Refresh"), this);
    csvButton = new QPushButton(tr("Save as CSV..."), this);
    printButton = new QPushButton(tr("Print..."), this);
    pdfButton = new QPushButton(tr("Save as PDF..."), this);
    for (QPushButton* b : {refreshButton, csvButton, printButton, pdfButton}) {
        b->setAutoDefault(false);
        buttons->addWidget(b);
    }
    buttons->addStretch(1);
    layout->addLayout(buttons);
    connect(refreshButton, &QPushButton::clicked, this, &AuditWindow::refresh);
    connect(csvButton, &QPushButton::clicked, this, &AuditWindow::askCsvFile);
    connect(printButton, &QPushButton::clicked, this, &AuditWindow::askPrinter);
    connect(pdfButton, &QPushButton::clicked, this, &AuditWindow::askPdfFile);
}

// A reading still under way ends on its own thread and is dropped: it touches nothing of the
// window, and its connection closes with it.
AuditWindow::~AuditWindow() {
    watcher_.disconnect(this);
}

QString AuditWindow::title() const {
    const QString what =
        kind_ == AuditKind::TonightsCharges ? tr("Tonight's charges") : tr("Posting report");
    if (reading_.date == 0) return what;
    return what + QStringLiteral(" - ") + RegionalSettings::system().shortDate(reading_.date);
}

bool AuditWindow::isReading() const {
    return watcher_.isRunning();
}

void AuditWindow::refresh() {
    if (watcher_.isRunning()) return;
    // The settings and today are taken on the window's thread at each refresh, so a reading uses
    // the settings current when it starts.
    const ConnectionSettings settings = settings_();
    const DateTimeValue today = clock_.date();
    // The posting report reads the date shown once there is one; first the latest posted.
    const DateTimeValue date =
        kind_ == AuditKind::PostingReport && reading_.date != 0 ? dateValueOf(dateEdit->date()) : 0;
    // This is taken before the read, so "Read at" tells when the reading began, not when it ended.
    const DateTimeValue startedAt = clock_.now();
    const AuditKind kind = kind_;
    refreshButton->setEnabled(false);
    readAtLabel->setText(tr("Reading..."));
    // Everything the worker needs is captured by value, so it touches nothing of the window, which
    // may already be gone when the worker ends.
    watcher_.setFuture(QtConcurrent::run([kind, settings, today, date, startedAt] {
        AuditReading reading = readAudit(kind, settings, today, date);
        reading.readAt = startedAt;
        return reading;
    }));
}

void AuditWindow::showReading(const AuditReading& reading) {
    reading_ = reading;
    const Report& report = reading.report;
    setWindowTitle(title());
    if (dateEdit && reading.date != 0) {
        const QSignalBlocker quiet(dateEdit);
        dateEdit->setDate(qDateOf(reading.date));
    }
    // The status line without the figures a monitoring system reads after " | ".
    const QString status = report.statusLine.section(QStringLiteral(" | "), 0, 0);
    // The heading's lines come first, then the status line up to its first " | ": "2 findings |
    // rows=40" shows as "2 findings", and a line without " | " stays whole.
    summaryLabel->setText((report.heading + QStringList{status}).join(u'\n'));

    findingsList->clear();
    // An unreadable report gets one row with its whole status line, the reason it could not be
    // read. A readable report without findings gets a single "No findings" row.
    if (!reading.readable) {
        auto* item = new QTreeWidgetItem(findingsList, {QString(), report.statusLine});
        for (int c = 0; c < 2; ++c) item->setBackground(c, kUnreadableColour);
    } else if (report.findings.empty()) {
        auto* item = new QTreeWidgetItem(findingsList, {QString(), tr("No findings")});
        for (int c = 0; c < 2; ++c) item->setBackground(c, kNoFindingColour);
    }
    for (const ReportFinding& f : report.findings) {
        auto* item = new QTreeWidgetItem(
            findingsList, {f.room == 0 ? QString() : QString::number(f.room), f.text});
        for (int c = 0; c < 2; ++c) item->setBackground(c, kFindingColour);
    }
    findingsList->resizeColumnToContents(0);

    // Numbers sort as numbers (absent ones first), texts as texts.
    const std::set<int> flagged = roomsWithFindings(report);
    // clear also drops the header labels, so they are set again from this report's columns.
    model->clear();
    QStringList titles;
    for (const QString& c : report.columns) titles << fieldTitle(c);
    model->setHorizontalHeaderLabels(titles);
    // A column counts as numeric when any row has a number in it, so its empty cells and texts get
    // numeric sort keys too.
    std::vector<bool> numeric(report.columns.size(), false);
    for (const auto& row : report.rows)
        for (std::size_t c = 0; c < row.size() && c < numeric.size(); ++c)
            if (row[c].isNumber()) numeric[c] = true;
    for (const auto& row : report.rows) {
        // The room is the first cell read as an integer. An empty or non-numeric cell gives 0,
        // which roomsWithFindings never holds, so such a row is never flagged.
        const bool hasFinding = !row.empty() && flagged.count(row[0].toText().toInt()) > 0;
        QList<QStandardItem*> items;
        for (std::size_t c = 0; c < row.size(); ++c) {
            const QString text = row[c].toText();
            auto* item = new QStandardItem(text);
            const bool number = c < numeric.size() && numeric[c];
            item->setData(
                number ? QVariant(text.isEmpty() ? -HUGE_VAL : text.toDouble()) : QVariant(text),
                kSortRole);
            item->setData(hasFinding ? QStringLiteral("1") : QStringLiteral("0"), kHasFindingRole);
            if (row[c].isNumber()) item->setTextAlignment(Qt::AlignRight | Qt::AlignVCenter);
            if (hasFinding) item->setBackground(kFindingColour);
            items << item;
        }
        model->appendRow(items);
    }
    // Sorts the new rows by the column and order the header shows, so a sort the user chose
    // carries over to a refresh.
    rows->sort(table->horizontalHeader()->sortIndicatorSection(),
               table->horizontalHeader()->sortIndicatorOrder());
    table->resizeColumnsToContents();

    totalsLabel->setText(report.totals.empty() ? QString()
                                               : tr("Totals: %1").arg(auditTotalsText(report)));
    readAtLabel->setText(tr("Read at %1").arg(auditMomentText(reading.readAt)));
    refreshButton->setEnabled(true);
    for (QPushButton* b : {csvButton, printButton, pdfButton}) b->setEnabled(true);
    emit readingShown();
}

bool AuditWindow::saveCsv(const QString& path) const {
    QFile file(path);
    // Truncate replaces an existing file's content; a file that cannot be opened gives false with
    // nothing written.
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate)) return false;
    const QByteArray bytes = formatReport(reading_.report, ReportFormat::Csv).toUtf8();
    return file.write(bytes) == bytes.size() && file.flush();
}

bool AuditWindow::savePdf(const QString& path) const {
    QPdfWriter writer(path);
    writer.setTitle(title());
    writer.setCreator(QStringLiteral("Wadrin Rate"));
    writer.setResolution(300);
    writer.setPageSize(QPageSize(QPageSize::A4));
    writer.setPageOrientation(QPageLayout::Landscape);
    writer.setPageMargins(QMarginsF(12, 12, 12, 12), QPageLayout::Millimeter);
    paintAudit(writer, reading_, title(), layoutDirection());
    return QFile::exists(path);
}

void AuditWindow::print(QPrinter& printer) const {
    paintAudit(printer, reading_, title(), layoutDirection());
}

// The file and printer dialogs are opened without a nested event loop: a click may come in a
// posting's pause, and a dialog waiting there would hold the posting up.
void AuditWindow::askCsvFile() {
    askFile(tr("Save as CSV"), tr("CSV files (*.csv)"), QStringLiteral("csv"),
            [this](const QString& path) { return saveCsv(path); });
}

void AuditWindow::askPdfFile() {
    askFile(tr("Save as PDF"), tr("PDF files (*.pdf)"), QStringLiteral("pdf"),
            [this](const QString& path) { return savePdf(path); });
}

void AuditWindow::askFile(const QString& caption, const QString& filter, const QString& suffix,
                          std::function<bool(const QString&)> save) {
    auto* dialog = new QFileDialog(this, caption, QString(), filter);
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->setAcceptMode(QFileDialog::AcceptSave);
    dialog->setDefaultSuffix(suffix);
    // fileSelected comes only on acceptance, with the default suffix already added to a name typed
    // without one; cancelling writes nothing.
    connect(dialog, &QFileDialog::fileSelected, this, [this, save](const QString& path) {
        if (!save(path)) readAtLabel->setText(tr("Cannot write %1").arg(path));
    });
    dialog->open();
}

void AuditWindow::askPrinter() {
    // The printer is made on the heap because the dialog outlives this function; the finished
    // handler deletes it whether the dialog was accepted or not.
    auto* printer = new QPrinter(QPrinter::HighResolution);
    printer->setPageOrientation(QPageLayout::Landscape);
    auto* dialog = new QPrintDialog(printer, this);
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    connect(dialog, &QDialog::finished, this, [this, printer](int result) {
        if (result == QDialog::Accepted) print(*printer);
        delete printer;
    });
    dialog->open();
}

}  // namespace wadrin
