/*
 * Turns a Report into text in one of three formats: formatReport picks csv, json or table, and
 * table is also the fallback. All three writers read the same Report. Only the table escapes
 * control characters, and only the table uses statusLine, heading, findingPrefix and closing. CSV
 * writes either the rows or, for a report without columns, the status and summary. ReportValue
 * keeps a value's text and number side by side: toText serves tables and CSV, and toJson serves
 * JSON, with amounts and seconds read back from their text so that every format shows one figure.
 */
#include "app/commands/ReportOutput.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <algorithm>

#include "app/commands/CommandOutput.h"

namespace wadrin {

namespace {

struct FormatName {
    const char* name;
    ReportFormat format;
};

// The names reportFormatNamed accepts. reportFormatNames spells them out by hand, so a format
// added here must be added there too.
constexpr FormatName kFormats[] = {
    {"table", ReportFormat::Table}, {"csv", ReportFormat::Csv}, {"json", ReportFormat::Json}};

// Text for a terminal: control characters (C0, DEL, C1) written as escapes, so that text read
// from the database (a computer name, a note) shows as what it holds and never acts on the
// terminal, nor breaks a line or the columns of the table. Backslashes stay as they are.
QString escapedControls(const QString& text) {
    // Other_Control covers C0, DEL and C1, so a line feed, a tab and an escape all count. A text
    // with none of them is returned as it is, without a copy.
    const auto isControl = [](QChar c) { return c.category() == QChar::Other_Control; };
    if (std::none_of(text.begin(), text.end(), isControl)) return text;
    QString out;
    out.reserve(text.size() + 8);
    for (const QChar c : text) {
        // Tab, line feed and carriage return get their short escapes. Any other control character
        // gets its code in hex, padded to two digits, so ESC (0x1b) becomes \x1b and U+0085
        // becomes \x85.
        if (!isControl(c))
            out += c;
        else if (c == u'\t')
            out += QStringLiteral("\\t");
        else if (c == u'\n')
            out += QStringLiteral("\\n");
        else if (c == u'\r')
            out += QStringLiteral("\\r");
        else
            out += QStringLiteral("\\x%1").arg(uint(c.unicode()), 2, 16, QLatin1Char('0'));
    }
    return out;
}

// A CSV field: quoted when it holds a separator, a quote or a line break (RFC 4180).
QString csvField(const QString& text) {
    // Example: a"b becomes "a""b" inside outer quotes, and 1,5 becomes "1,5". A field without
    // those characters, an empty one included, stays unquoted.
    if (!text.contains(u',') && !text.contains(u'"') && !text.contains(u'\n') &&
        !text.contains(u'\r'))
        return text;
    QString quoted = text;
    quoted.replace(QStringLiteral("\""), QStringLiteral("\"\""));
    return u'"' + quoted + u'"';
}

// A report without rows, as when the command could not tell: its status and its summary, the
// fields that JSON gives, under a header of their names.
QString csvStatus(const Report& report) {
    QStringList header{QStringLiteral("status")};
    QStringList fields{csvField(report.status)};
    for (const ReportField& f : report.summary) {
        header << csvField(f.name);
        fields << csvField(f.value.toText());
    }
    // Two lines, names then values, each ending in a line feed, so a script reads it as a CSV of
    // one row.
    return header.join(u',') + u'\n' + fields.join(u',') + u'\n';
}

QString csv(const Report& report) {
    // With no columns there are no rows to write: an empty status gives empty output, and any
    // other status gives the status block. With columns but no rows, only the header line is
    // written.
    if (report.columns.isEmpty()) return report.status.isEmpty() ? QString() : csvStatus(report);
    QStringList lines;
    QStringList header;
    for (const QString& column : report.columns) header << csvField(column);
    lines << header.join(u',');
    for (const auto& row : report.rows) {
        QStringList fields;
        for (const ReportValue& v : row) fields << csvField(v.toText());
        lines << fields.join(u',');
    }
    return lines.join(u'\n') + u'\n';
}

QJsonObject fieldsObject(const std::vector<ReportField>& fields) {
    QJsonObject object;
    // QJsonObject keeps one value per key, so a later field with the same name replaces an earlier
    // one.
    for (const ReportField& f : fields) object.insert(f.name, f.value.toJson());
    return object;
}

QString json(const Report& report) {
    QJsonObject document;
    document.insert(QStringLiteral("status"), report.status);
    document.insert(QStringLiteral("summary"), fieldsObject(report.summary));
    document.insert(QStringLiteral("totals"), fieldsObject(report.totals));
    QJsonArray rows;
    for (const auto& row : report.rows) {
        QJsonObject object;
        // Each cell is keyed by the column at its index. Cells beyond the last column are dropped,
        // and a short row simply lacks the later keys.
        for (std::size_t i = 0;
             i < row.size() && i < static_cast<std::size_t>(report.columns.size()); ++i)
            object.insert(report.columns[static_cast<qsizetype>(i)], row[i].toJson());
        rows.append(object);
    }
    document.insert(report.rowsName, rows);
    QJsonArray findings;
    for (const ReportFinding& f : report.findings) {
        QJsonObject object;
        // Room 0 means a finding about no single room and is written as null.
        object.insert(QStringLiteral("room"), f.room == 0 ? QJsonValue() : QJsonValue(f.room));
        object.insert(QStringLiteral("finding"), f.text);
        findings.append(object);
    }
    document.insert(QStringLiteral("findings"), findings);
    // The key is written only when the report carries a trace, so a script can tell no trace from
    // an empty one.
    if (report.trace) {
        QJsonArray trace;
        for (const auto& row : *report.trace) trace.append(fieldsObject(row));
        document.insert(QStringLiteral("trace"), trace);
    }
    return QString::fromUtf8(QJsonDocument(document).toJson(QJsonDocument::Indented));
}

// The rows in aligned columns under their names, the totals in a last row under the columns
// they belong to, "total" in the first.
QStringList alignedRows(const Report& report) {
    const qsizetype columns = report.columns.size();
    std::vector<std::vector<QString>> cells;
    std::vector<bool> rightAligned(static_cast<std::size_t>(columns), false);
    // The first row holds the column names, so they count toward each column's width.
    cells.push_back({report.columns.begin(), report.columns.end()});
    for (const auto& row : report.rows) {
        std::vector<QString> texts(static_cast<std::size_t>(columns));
        for (std::size_t i = 0; i < row.size() && i < texts.size(); ++i) {
            texts[i] = escapedControls(row[i].toText());
            // A column becomes right-aligned once any of its cells is a number, and then its name
            // is right-aligned too.
            if (row[i].isNumber()) rightAligned[i] = true;
        }
        cells.push_back(std::move(texts));
    }
    if (!report.totals.empty()) {
        std::vector<QString> texts(static_cast<std::size_t>(columns));
        // A total named after the first column replaces the word total. A total that names no
        // column is not shown.
        if (!texts.empty()) texts[0] = QStringLiteral("total");
        for (const ReportField& t : report.totals)
            if (const qsizetype i = report.columns.indexOf(t.name); i >= 0)
                texts[static_cast<std::size_t>(i)] = t.value.toText();
        cells.push_back(std::move(texts));
    }
    std::vector<qsizetype> widths(static_cast<std::size_t>(columns), 0);
    for (const auto& row : cells)
        for (std::size_t i = 0; i < row.size(); ++i) widths[i] = std::max(widths[i], row[i].size());
    QStringList lines;
    for (const auto& row : cells) {
        QStringList padded;
        for (std::size_t i = 0; i < row.size(); ++i)
            padded << (rightAligned[i] ? row[i].rightJustified(widths[i])
                                       : row[i].leftJustified(widths[i]));
        // Cells are joined by two spaces. trimmed then drops the padding of a last left-aligned
        // cell, so no line ends in spaces.
        lines << padded.join(QStringLiteral("  ")).trimmed();
    }
    return lines;
}

QString table(const Report& report) {
    QStringList lines;
    if (!report.statusLine.isEmpty()) lines << escapedControls(report.statusLine);
    for (const QString& line : report.heading) lines << escapedControls(line);
    // Aligned rows, and the totals with them, appear only when there are rows; a report with
    // totals but no rows shows no totals.
    if (!report.columns.isEmpty() && !report.rows.empty()) lines += alignedRows(report);
    for (const ReportFinding& f : report.findings)
        lines << report.findingPrefix + escapedControls(f.text);
    for (const QString& line : report.closing) lines << escapedControls(line);
    // An empty report gives an empty string, not a lone line feed.
    return lines.isEmpty() ? QString() : lines.join(u'\n') + u'\n';
}

}  // namespace

std::optional<ReportFormat> reportFormatNamed(const QString& name) {
    // An exact match against kFormats, so JSON or Table in capitals gives nothing.
    for (const FormatName& f : kFormats)
        if (name == QLatin1String(f.name)) return f.format;
    return std::nullopt;
}

QString reportFormatNames() {
    return QStringLiteral("table, csv or json");
}

// Every named constructor goes through here. The number is kept for the kinds whose JSON needs it
// and is 0 for text, dates and times.
ReportValue ReportValue::made(Kind kind, double number, const QString& text) {
    ReportValue v;
    v.kind_ = kind;
    v.number_ = number;
    v.text_ = text;
    return v;
}

ReportValue ReportValue::text(const QString& text) {
    return made(Kind::Text, 0.0, text);
}

ReportValue ReportValue::integer(qint64 value) {
    return made(Kind::Integer, static_cast<double>(value), QString::number(value));
}

ReportValue ReportValue::amount(double value) {
    return made(Kind::Amount, value, command_output::amount(value));
}

ReportValue ReportValue::seconds(double value) {
    // Three fixed decimals: 1.23456 gives 1.235 and 2 gives 2.000.
    return made(Kind::Seconds, value, QString::number(value, 'f', 3));
}

ReportValue ReportValue::flag(bool value) {
    return made(Kind::Flag, value ? 1 : 0,
                value ? QStringLiteral("true") : QStringLiteral("false"));
}

ReportValue ReportValue::date(DateTimeValue date) {
    return made(Kind::Date, 0.0, command_output::isoDate(date));
}

ReportValue ReportValue::time(DateTimeValue time) {
    return made(Kind::Time, 0.0, command_output::clockTime(time));
}

QString ReportValue::toText() const {
    return text_;
}

QJsonValue ReportValue::toJson() const {
    switch (kind_) {
        case Kind::Absent:
            return QJsonValue();
        case Kind::Integer:
            // The integer goes back out from the stored double.
            return QJsonValue(static_cast<qint64>(number_));
        case Kind::Amount:
        case Kind::Seconds:
            // The value as the text shows it, so that every format holds the same figure.
            return QJsonValue(text_.toDouble());
        case Kind::Flag:
            return QJsonValue(number_ != 0);
        case Kind::Text:
        case Kind::Date:
        case Kind::Time:
            break;
    }
    return QJsonValue(text_);
}

bool ReportValue::isNumber() const {
    // Flags are not numbers here, so a true/false column stays left-aligned.
    return kind_ == Kind::Integer || kind_ == Kind::Amount || kind_ == Kind::Seconds;
}

QString formatReport(const Report& report, ReportFormat format) {
    switch (format) {
        case ReportFormat::Csv:
            return csv(report);
        case ReportFormat::Json:
            return json(report);
        case ReportFormat::Table:
            break;
    }
    // Table is also where any other value of the enum falls.
    return table(report);
}

}  // namespace wadrin
