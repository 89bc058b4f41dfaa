#include "app/desktop/AuditPaper.h"

#include <QFontMetricsF>
#include <QPainter>
#include <QStringList>
#include <algorithm>
#include <vector>

#include "app/desktop/AuditWindow.h"
#include "base/Regional.h"

namespace wadrin {

QString auditMomentText(DateTimeValue moment) {
    const RegionalSettings& regional = RegionalSettings::system();
    return regional.shortDate(moment) + u' ' + regional.longTime(moment);
}

QString auditTotalsText(const Report& report) {
    QStringList parts;
    for (const ReportField& t : report.totals)
        parts << AuditWindow::fieldTitle(t.name) + QStringLiteral(": ") + t.value.toText();
    return parts.join(QStringLiteral("    "));
}

void paintAudit(QPagedPaintDevice& device, const AuditReading& reading, const QString& title,
                Qt::LayoutDirection direction) {
    const Report& report = reading.report;
    QPainter painter(&device);
    QFont font(QStringLiteral("DejaVu Sans"));
    font.setPointSizeF(8);
    painter.setFont(font);
    const QFontMetricsF metrics(font, &device);
    const QRectF page = painter.viewport();
    const qreal line = metrics.height() * 1.25;
    const qreal gap = metrics.horizontalAdvance(QStringLiteral("  "));
    const bool rightToLeft = direction == Qt::RightToLeft;
    const int start = rightToLeft ? Qt::AlignRight : Qt::AlignLeft;

    // The lines under the page's header: the report's own heading, its findings, then the rooms
    // in columns and the totals under their columns.
    struct PrintedLine {
        QStringList cells;  // one cell: a line across the page
        bool bold = false;
        bool totals = false;
    };
    std::vector<PrintedLine> lines;
    for (const QString& h : report.heading) lines.push_back({{h}});
    lines.push_back({{report.statusLine}});
    lines.push_back({{QString()}});
    if (!report.findings.empty()) {
        lines.push_back({{AuditWindow::tr("Findings")}, true});
        for (const ReportFinding& f : report.findings) lines.push_back({{f.text}});
        lines.push_back({{QString()}});
    }
    QStringList header;
    for (const QString& c : report.columns) header << AuditWindow::fieldTitle(c);
    if (!header.isEmpty()) lines.push_back({header, true});
    const std::size_t firstRow = lines.size();
    for (const auto& row : report.rows) {
        QStringList cells;
        for (const ReportValue& v : row) cells << v.toText();
        lines.push_back({cells});
    }
    if (!report.totals.empty()) {
        // "Totals" on a line of its own, then the totals under the columns they are named after.
        lines.push_back({{AuditWindow::tr("Totals")}, true});
        QStringList cells(report.columns.size());
        for (const ReportField& t : report.totals) {
            const qsizetype at = report.columns.indexOf(t.name);
            if (at >= 0) cells[at] = t.value.toText();
        }
        if (cells.isEmpty()) cells << auditTotalsText(report);
        lines.push_back({cells, true, true});
    }

    // Column widths: numbers as wide as their widest value (their title may be cut short), texts
    // as wide as their widest cell; when the page is too narrow, the texts give up the room.
    const qsizetype columns = report.columns.size();
    std::vector<qreal> widths(std::size_t(std::max<qsizetype>(columns, 1)), 0.0);
    std::vector<bool> numeric(widths.size(), false);
    for (const auto& row : report.rows)
        for (std::size_t c = 0; c < row.size() && c < numeric.size(); ++c)
            if (row[c].isNumber()) numeric[c] = true;
    for (std::size_t i = firstRow; i < lines.size(); ++i)
        for (qsizetype c = 0; lines[i].cells.size() == columns && c < columns; ++c)
            widths[std::size_t(c)] = std::max(widths[std::size_t(c)],
                                              metrics.horizontalAdvance(lines[i].cells[c]) + gap);
    for (qsizetype c = 0; c < header.size() && c < columns; ++c) {
        const qreal title = metrics.horizontalAdvance(header[c]) + gap;
        qreal& w = widths[std::size_t(c)];
        w = numeric[std::size_t(c)] ? std::max(w, std::min(title, 2 * w)) : std::max(w, title);
    }
    qreal numbers = 0;
    qreal texts = 0;
    for (std::size_t c = 0; c < widths.size(); ++c) (numeric[c] ? numbers : texts) += widths[c];
    if (numbers + texts > page.width() && texts > 0) {
        const qreal scale = std::max(page.width() - numbers, page.width() / 4) / texts;
        for (std::size_t c = 0; c < widths.size(); ++c)
            if (!numeric[c]) widths[c] *= scale;
    }

    const qreal top = page.top() + 3.5 * line;
    const qreal bottom = page.bottom() - 1.5 * line;
    const int perPage = std::max(1, int((bottom - top) / line));
    const int pages = std::max<int>(1, int((lines.size() + perPage - 1) / perPage));

    const QString printedAt = AuditWindow::tr("Read at %1").arg(auditMomentText(reading.readAt));
    for (int p = 0; p < pages; ++p) {
        if (p > 0) device.newPage();
        QFont bold = font;
        bold.setBold(true);
        painter.setFont(bold);
        painter.drawText(QRectF(page.left(), page.top(), page.width(), line),
                         start | Qt::AlignVCenter, reading.hotel);
        painter.drawText(QRectF(page.left(), page.top() + line, page.width(), line),
                         start | Qt::AlignVCenter, title);
        painter.setFont(font);
        painter.drawText(QRectF(page.left(), page.top() + 2 * line, page.width(), line),
                         start | Qt::AlignVCenter, printedAt);
        painter.drawLine(QPointF(page.left(), top - line / 4),
                         QPointF(page.right(), top - line / 4));
        painter.drawText(QRectF(page.left(), bottom + line / 2, page.width(), line),
                         Qt::AlignHCenter | Qt::AlignVCenter,
                         AuditWindow::tr("Page %1 of %2").arg(p + 1).arg(pages));

        for (int i = 0; i < perPage; ++i) {
            const std::size_t at = std::size_t(p) * std::size_t(perPage) + std::size_t(i);
            if (at >= lines.size()) break;
            const PrintedLine& printed = lines[at];
            const qreal y = top + i * line;
            QFont lineFont = font;
            lineFont.setBold(printed.bold);
            painter.setFont(lineFont);
            if (printed.cells.size() == 1 && !(printed.totals && columns == 1)) {
                const QString text =
                    metrics.elidedText(printed.cells[0], Qt::ElideRight, page.width());
                painter.drawText(QRectF(page.left(), y, page.width(), line),
                                 start | Qt::AlignVCenter, text);
                continue;
            }
            qreal x = rightToLeft ? page.right() : page.left();
            for (qsizetype c = 0; c < printed.cells.size() && c < columns; ++c) {
                const qreal w = widths[std::size_t(c)];
                const QRectF cell(rightToLeft ? x - w : x, y, w - gap / 2, line);
                const QString text =
                    metrics.elidedText(printed.cells[c], Qt::ElideRight, cell.width());
                const int align = numeric[std::size_t(c)] ? Qt::AlignRight : start;
                painter.drawText(cell, align | Qt::AlignVCenter, text);
                x += rightToLeft ? -w : w;
            }
        }
    }
}

}  // namespace wadrin
