#pragma once

#include <QJsonValue>
#include <QString>
#include <QStringList>
#include <optional>
#include <vector>

#include "base/DateTime.h"

namespace wadrin {

// How a read command writes its report: aligned columns for a person, CSV for a spreadsheet, JSON
// for a script. The field names are the same in all three.
enum class ReportFormat { Table, Csv, Json };

// The format of a name as --format spells it; nothing for a name it does not know.
std::optional<ReportFormat> reportFormatNamed(const QString& name);
// The names --format knows, for messages: "table, csv or json".
QString reportFormatNames();

// One value of a report, kept with its kind so that each format writes it as it should: numbers
// as numbers in JSON, amounts with three decimals, dates and times ISO, an absent value empty in
// a table and CSV and null in JSON.
class ReportValue {
  public:
    ReportValue() = default;  // absent
    static ReportValue text(const QString& text);
    static ReportValue integer(qint64 value);
    static ReportValue amount(double value);
    static ReportValue seconds(double value);
    static ReportValue flag(bool value);
    static ReportValue date(DateTimeValue date);
    static ReportValue time(DateTimeValue time);

    QString toText() const;
    QJsonValue toJson() const;
    // Numbers stand right-aligned in a table.
    bool isNumber() const;

  private:
    enum class Kind { Absent, Text, Integer, Amount, Seconds, Flag, Date, Time };
    static ReportValue made(Kind kind, double number, const QString& text);

    Kind kind_ = Kind::Absent;
    QString text_;
    double number_ = 0.0;
};

struct ReportField {
    QString name;
    ReportValue value;
};

// A finding that needs a look, about one room when room is not 0.
struct ReportFinding {
    int room = 0;
    QString text;
};

// What a read command reports. A table shows the status line, the heading lines, the rows with
// the totals at their foot, the findings and the closing lines; CSV the rows under a header of
// their field names (a report without columns, such as UNKNOWN, its status and summary fields
// instead); JSON one object with the status, the summary, the totals, the rows and the
// findings.
struct Report {
    QString statusLine;  // the monitoring plugin's first line; tables only
    QString status;      // OK, WARNING, CRITICAL or UNKNOWN
    std::vector<ReportField> summary;
    QStringList heading;  // tables only
    QString rowsName;     // the JSON key of the rows: "rooms", "dates"
    QStringList columns;
    std::vector<std::vector<ReportValue>> rows;
    std::vector<ReportField> totals;  // named after the columns they stand under
    QString findingPrefix;            // before each finding in a table: "PROBLEM "
    std::vector<ReportFinding> findings;
    QStringList closing;  // tables only
    // The rows of the trace the report rests on, JSON only under "trace" (a table names them in
    // its heading); nothing for a report without them.
    std::optional<std::vector<std::vector<ReportField>>> trace;
};

// The report in the format, each line ending with a line feed. A table shows control characters
// of its texts as escapes (\x1b, \n), so that text read from the database never acts as a
// command to the terminal; CSV and JSON hold every text exactly.
QString formatReport(const Report& report, ReportFormat format);

}  // namespace wadrin
