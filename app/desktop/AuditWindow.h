#pragma once

#include <QFutureWatcher>
#include <QString>
#include <QVBoxLayout>
#include <QWidget>
#include <functional>

#include "app/commands/ReportOutput.h"
#include "base/DateTime.h"
#include "db/Connection.h"

class QCheckBox;
class QDateEdit;
class QLabel;
class QPagedPaintDevice;
class QPrinter;
class QPushButton;
class QSortFilterProxyModel;
class QStandardItemModel;
class QTableView;
class QTreeWidget;

namespace wadrin {

class Clock;

enum class AuditKind {
    TonightsCharges,  // the preview of today, or of the next day once today is posted
    PostingReport,    // what was posted for a date beside what the rules charge now
};

// One reading of a report, as a window shows it.
struct AuditReading {
    Report report;
    DateTimeValue date = 0;
    bool readable = false;  // false: the report only says why it could not be read
    QString hotel;          // the hotel's name from its Info table
    DateTimeValue readAt = 0;
};

// Reads a report on a connection of its own with the settings, the same report the command
// builds: tonight's charges from today on, or the posting report of the date (0: the latest date
// posted, today when none is). A report that cannot be read comes back unreadable, with the
// command's words for why. Safe off the window's thread.
AuditReading readAudit(AuditKind kind, const ConnectionSettings& settings, DateTimeValue today,
                       DateTimeValue date);

// The night auditor's window of one report: its findings, its rooms in a table that sorts by any
// column and can show only the rooms with findings, the totals and when the rows were read. The
// report is read off the window's thread, on a connection of its own, so that the poster's
// clock and posting go on as without it.
class AuditWindow : public QWidget {
    Q_OBJECT

  public:
    // settings gives the connection's settings at each reading; clock gives today.
    AuditWindow(AuditKind kind, std::function<ConnectionSettings()> settings, const Clock& clock,
                QWidget* parent = nullptr);
    ~AuditWindow() override;

    AuditKind kind() const { return kind_; }
    // Reads the report again; does nothing while a reading is under way.
    void refresh();
    bool isReading() const;
    const AuditReading& reading() const { return reading_; }

    // The report as --format=csv writes it; the report on paper, into a PDF file or a printer.
    bool saveCsv(const QString& path) const;
    bool savePdf(const QString& path) const;
    void print(QPrinter& printer) const;

    // The column titles of the report's fields, in the window's language.
    static QString fieldTitle(const QString& name);

    // Controls, public for tests.
    QLabel* summaryLabel = nullptr;
    QDateEdit* dateEdit = nullptr;  // the posting report's date only
    QTreeWidget* findingsList = nullptr;
    QCheckBox* onlyFindings = nullptr;
    QTableView* table = nullptr;
    QStandardItemModel* model = nullptr;
    QSortFilterProxyModel* rows = nullptr;
    QLabel* totalsLabel = nullptr;
    QLabel* readAtLabel = nullptr;
    QPushButton* refreshButton = nullptr;
    QPushButton* csvButton = nullptr;
    QPushButton* printButton = nullptr;
    QPushButton* pdfButton = nullptr;

  signals:
    // A reading has been read and shown.
    void readingShown();

  private:
    void addDateEdit(QVBoxLayout* layout);
    void addFindings(QVBoxLayout* layout);
    void addRoomTable(QVBoxLayout* layout);
    void addButtons(QVBoxLayout* layout);
    void showReading(const AuditReading& reading);
    QString title() const;
    void askCsvFile();
    void askPdfFile();
    // A save dialog for a file of the suffix; save writes it and says whether it could.
    void askFile(const QString& caption, const QString& filter, const QString& suffix,
                 std::function<bool(const QString&)> save);
    void askPrinter();

    AuditKind kind_;
    std::function<ConnectionSettings()> settings_;
    const Clock& clock_;
    AuditReading reading_;
    QFutureWatcher<AuditReading> watcher_;
};

}  // namespace wadrin
