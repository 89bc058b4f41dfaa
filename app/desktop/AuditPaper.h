#pragma once

#include <QPagedPaintDevice>
#include <QString>

#include "app/desktop/AuditWindow.h"

namespace wadrin {

// A moment as the workstation writes a date and a time.
QString auditMomentText(DateTimeValue moment);

// The report's totals on one line, each after its column's title.
QString auditTotalsText(const Report& report);

// Draws the reading on pages: on each a header with the hotel, the report and the date and time
// it was read, and the page's number; the findings, the rooms and, on the last page, the totals.
void paintAudit(QPagedPaintDevice& device, const AuditReading& reading, const QString& title,
                Qt::LayoutDirection direction);

}  // namespace wadrin
