/*
 * Prints an audit report onto a paged device such as a PDF writer or a printer. printedLines first
 * flattens the report into lines: the heading, the status line, the findings, then the column
 * titles, the rows and the totals. columnWidths sizes the columns from the rows' texts. AuditPages
 * then draws the lines page after page under a header with the hotel, the title, the read time and
 * the page number. paintAudit is the entry point; its painter is open on the device only for that
 * one call.
 */
#include "app/desktop/AuditPaper.h"

#include <QFontMetricsF>
#include <QPainter>
#include <QStringList>
#include <algorithm>
#include <optional>
#include <vector>

#include "app/desktop/AuditWindow.h"
#include "base/Regional.h"

namespace wadrin {

// The system's regional short date and long time, joined by a space.
QString auditMomentText(DateTimeValue moment) {
    const RegionalSettings& regional = RegionalSettings::system();
    return regional.shortDate(moment) + u' ' + regional.longTime(moment);
}

// Each total as "title: value", with four spaces between totals; printedLines also uses it for a
// report that has no columns.
QString auditTotalsText(const Report& report) {
    QStringList parts;
    for (const ReportField& t : report.totals)
        parts << AuditWindow::fieldTitle(t.name) + QStringLiteral(": ") + t.value.toText();
    return parts.join(QStringLiteral("    "));
}

namespace {

// A line under the page's header: one cell is a line across the page.
struct PrintedLine {
    QStringList cells;
    // Drawn in the bold font.
    bool bold = false;
    // Marks the totals line, so that in a one-column report it is still drawn as a column rather
    // than a line across the page.
    bool totals = false;
};

// The report's lines under each page's header: its heading, its findings, then the rooms in
// columns (from firstRow on) and the totals under their columns.
struct PrintedLines {
    std::vector<PrintedLine> lines;
    QStringList header;
    // The index of the first room row; columnWidths measures only from here on, so the heading and
    // findings never widen a column.
    std::size_t firstRow = 0;
};

PrintedLines printedLines(const Report& report) {
    PrintedLines printed;
    std::vector<PrintedLine>& lines = printed.lines;
    for (const QString& h : report.heading) lines.push_back({{h}});
    lines.push_back({{report.statusLine}});
    // A single empty cell prints as a blank line.
    lines.push_back({{QString()}});
    if (!report.findings.empty()) {
        lines.push_back({{AuditWindow::tr("Findings")}, true});
        for (const ReportFinding& f : report.findings) lines.push_back({{f.text}});
        lines.push_back({{QString()}});
    }
    for (const QString& c : report.columns) printed.header << AuditWindow::fieldTitle(c);
    if (!printed.header.isEmpty()) lines.push_back({printed.header, true});
    // Set after the column titles, which are measured separately from printed.header.
    printed.firstRow = lines.size();
    for (const auto& row : report.rows) {
        QStringList cells;
        for (const ReportValue& v : row) cells << v.toText();
        lines.push_back({cells});
    }
    if (!report.totals.empty()) {
        // "Totals" on a line of its own, then the totals under the columns they are named after.
        lines.push_back({{AuditWindow::tr("Totals")}, true});
        // One empty cell per column; a total named after no column is left out.
        QStringList cells(report.columns.size());
        for (const ReportField& t : report.totals) {
            const qsizetype at = report.columns.indexOf(t.name);
            if (at >= 0) cells[at] = t.value.toText();
        }
        // Only when the report has no columns: all totals then go on one line, in the form
        // auditTotalsText gives.
        if (cells.isEmpty()) cells << auditTotalsText(report);
        lines.push_back({cells, true, true});
    }
    return printed;
}

struct Columns {
    std::vector<qreal> widths;
    std::vector<bool> numeric;
};

// Numbers as wide as their widest value (their title may be cut short), texts as wide as their
// widest cell; when the page is too narrow, the texts give up the room.
Columns columnWidths(const Report& report, const PrintedLines& printed,
                     const QFontMetricsF& metrics, qreal gap, qreal pageWidth) {
    const qsizetype columns = report.columns.size();
    Columns c;
    // At least one entry, so the width and numeric vectors are never empty, even for a report
    // without columns.
    c.widths.assign(std::size_t(std::max<qsizetype>(columns, 1)), 0.0);
    c.numeric.assign(c.widths.size(), false);
    // A column counts as numeric if any row holds a number in it.
    for (const auto& row : report.rows)
        for (std::size_t i = 0; i < row.size() && i < c.numeric.size(); ++i)
            if (row[i].isNumber()) c.numeric[i] = true;
    // Only lines with exactly one cell per column are measured, which are the rows and the totals
    // line.
    for (std::size_t i = printed.firstRow; i < printed.lines.size(); ++i)
        for (qsizetype k = 0; printed.lines[i].cells.size() == columns && k < columns; ++k)
            c.widths[std::size_t(k)] =
                std::max(c.widths[std::size_t(k)],
                         metrics.horizontalAdvance(printed.lines[i].cells[k]) + gap);
    for (qsizetype k = 0; k < printed.header.size() && k < columns; ++k) {
        const qreal title = metrics.horizontalAdvance(printed.header[k]) + gap;
        qreal& w = c.widths[std::size_t(k)];
        // A number's title may widen its column to at most twice its widest value: values 40 wide
        // under a title 100 wide give 80, and paintLine cuts the title short.
        w = c.numeric[std::size_t(k)] ? std::max(w, std::min(title, 2 * w)) : std::max(w, title);
    }
    qreal numbers = 0;
    qreal texts = 0;
    for (std::size_t i = 0; i < c.widths.size(); ++i)
        (c.numeric[i] ? numbers : texts) += c.widths[i];
    // Numbers never shrink; texts shrink to share what is left, but never below a quarter of the
    // page: page 500, numbers 300, texts 400 give a scale of 200 / 400, or 0.5.
    if (numbers + texts > pageWidth && texts > 0) {
        const qreal scale = std::max(pageWidth - numbers, pageWidth / 4) / texts;
        for (std::size_t i = 0; i < c.widths.size(); ++i)
            if (!c.numeric[i]) c.widths[i] *= scale;
    }
    return c;
}

// Draws the lines of a report page after page on one painter.
class AuditPages {
  public:
    // The painter opens on the device here; the metrics are built only after the font is set,
    // since they depend on both the font and the device.
    AuditPages(QPagedPaintDevice& device, Qt::LayoutDirection direction)
        : device_(device), painter_(&device), font_(QStringLiteral("DejaVu Sans")) {
        font_.setPointSizeF(8);
        painter_.setFont(font_);
        metrics_.emplace(font_, &device);
        page_ = painter_.viewport();
        // A line is a quarter taller than the font, so lines drawn one under the other get some
        // spacing.
        line_ = metrics_->height() * 1.25;
        // Two spaces' width between columns.
        gap_ = metrics_->horizontalAdvance(QStringLiteral("  "));
        rightToLeft_ = direction == Qt::RightToLeft;
        // Where single-cell lines and text cells start: on the right edge in a right-to-left
        // layout.
        start_ = rightToLeft_ ? Qt::AlignRight : Qt::AlignLeft;
    }

    void paint(const AuditReading& reading, const QString& title) {
        const Report& report = reading.report;
        const PrintedLines printed = printedLines(report);
        const Columns columns = columnWidths(report, printed, *metrics_, gap_, page_.width());
        // The top leaves 3.5 lines for the three header lines and the rule, and the bottom leaves
        // 1.5 lines for the page number.
        const qreal top = page_.top() + 3.5 * line_;
        const qreal bottom = page_.bottom() - 1.5 * line_;
        // At least one line per page, even if the page is shorter than a line.
        const int perPage = std::max(1, int((bottom - top) / line_));
        // Rounds up, with at least one page, so a report without lines still prints its header.
        const int pages = std::max<int>(1, int((printed.lines.size() + perPage - 1) / perPage));
        const QString readAt = AuditWindow::tr("Read at %1").arg(auditMomentText(reading.readAt));
        for (int p = 0; p < pages; ++p) {
            // Only after the first page, which is the one the device already has open.
            if (p > 0) device_.newPage();
            paintHeader({reading.hotel, title, readAt}, top, bottom,
                        AuditWindow::tr("Page %1 of %2").arg(p + 1).arg(pages));
            for (int i = 0; i < perPage; ++i) {
                const std::size_t at = std::size_t(p) * std::size_t(perPage) + std::size_t(i);
                if (at >= printed.lines.size()) break;
                paintLine(printed.lines[at], columns, report.columns.size(), top + i * line_);
            }
        }
    }

  private:
    // The hotel and the report in bold, when it was read, a rule, and the page's number below.
    void paintHeader(const QStringList& heading, qreal top, qreal bottom, const QString& pageText) {
        QFont bold = font_;
        bold.setBold(true);
        for (int i = 0; i < heading.size(); ++i) {
            painter_.setFont(i < 2 ? bold : font_);
            painter_.drawText(QRectF(page_.left(), page_.top() + i * line_, page_.width(), line_),
                              start_ | Qt::AlignVCenter, heading[i]);
        }
        // A rule a quarter line above the first printed line.
        painter_.drawLine(QPointF(page_.left(), top - line_ / 4),
                          QPointF(page_.right(), top - line_ / 4));
        // The page number, centred half a line below the last line's area.
        painter_.drawText(QRectF(page_.left(), bottom + line_ / 2, page_.width(), line_),
                          Qt::AlignHCenter | Qt::AlignVCenter, pageText);
    }

    void paintLine(const PrintedLine& printed, const Columns& columns, qsizetype count, qreal y) {
        QFont lineFont = font_;
        lineFont.setBold(printed.bold);
        painter_.setFont(lineFont);
        // A one-cell line goes across the whole page, cut short at its width; a totals line of a
        // one-column report is the exception and stays in its column.
        if (printed.cells.size() == 1 && !(printed.totals && count == 1)) {
            const QString text =
                metrics_->elidedText(printed.cells[0], Qt::ElideRight, page_.width());
            painter_.drawText(QRectF(page_.left(), y, page_.width(), line_),
                              start_ | Qt::AlignVCenter, text);
            return;
        }
        // Right-to-left columns start at the page's right edge and move left.
        qreal x = rightToLeft_ ? page_.right() : page_.left();
        for (qsizetype c = 0; c < printed.cells.size() && c < count; ++c) {
            const qreal w = columns.widths[std::size_t(c)];
            // Each cell leaves half a gap free; in a right-to-left layout x is the cell's right
            // edge.
            const QRectF cell(rightToLeft_ ? x - w : x, y, w - gap_ / 2, line_);
            const QString text =
                metrics_->elidedText(printed.cells[c], Qt::ElideRight, cell.width());
            // Numbers align right in either layout direction.
            const int align = columns.numeric[std::size_t(c)] ? Qt::AlignRight : start_;
            painter_.drawText(cell, align | Qt::AlignVCenter, text);
            x += rightToLeft_ ? -w : w;
        }
    }

    // Kept for newPage between pages.
    QPagedPaintDevice& device_;
    QPainter painter_;
    QFont font_;
    // Optional because QFontMetricsF has no default constructor and can only be built once the
    // font is set.
    std::optional<QFontMetricsF> metrics_;
    QRectF page_;
    qreal line_ = 0;
    qreal gap_ = 0;
    bool rightToLeft_ = false;
    int start_ = Qt::AlignLeft;
};

}  // namespace

void paintAudit(QPagedPaintDevice& device, const AuditReading& reading, const QString& title,
                Qt::LayoutDirection direction) {
    // A temporary: its QPainter ends on the device when it is destroyed at the end of this
    // statement.
    AuditPages(device, direction).paint(reading, title);
}

}  // namespace wadrin
