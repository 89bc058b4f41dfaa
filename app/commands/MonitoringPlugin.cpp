/*
 * Builds the first line that monitoring systems read, and the UNKNOWN report a read command gives
 * when it cannot tell.
 */
#include "app/commands/MonitoringPlugin.h"

namespace wadrin {

QString statusWord(CheckStatus status) {
    switch (status) {
        case CheckStatus::Ok:
            return QStringLiteral("OK");
        case CheckStatus::Warning:
            return QStringLiteral("WARNING");
        case CheckStatus::Critical:
            return QStringLiteral("CRITICAL");
        case CheckStatus::Unknown:
            break;
    }
    // Unknown and any value outside the four cases end here.
    return QStringLiteral("UNKNOWN");
}

QString pluginLine(const QString& name, CheckStatus status, const QString& text,
                   const QString& figures) {
    QString line = name + QLatin1Char(' ') + statusWord(status) + QStringLiteral(" - ") + text;
    // Without figures the line ends with the text: pluginLine("WADRIN REPORT",
    // CheckStatus::Warning, "2 findings", "") gives "WADRIN REPORT WARNING - 2 findings".
    if (!figures.isEmpty()) line += QStringLiteral(" | ") + figures;
    return line;
}

Report unknownReport(const QString& pluginName, const QString& text, const QString& why) {
    Report report;
    report.status = statusWord(CheckStatus::Unknown);
    report.statusLine = pluginLine(pluginName, CheckStatus::Unknown, text, QString());
    // This is the only summary field, so CSV and JSON carry just the reason.
    report.summary = {{QStringLiteral("error"), ReportValue::text(why)}};
    report.rowsName = QStringLiteral("rooms");
    return report;
}

}  // namespace wadrin
