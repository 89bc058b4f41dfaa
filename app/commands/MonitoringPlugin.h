#pragma once

#include <QString>

#include "app/commands/ReportOutput.h"
#include "posting/PostingCheck.h"

namespace wadrin {

// The words of monitoring plugins (Nagios, Icinga), which the read commands speak: a first line
// "NAME STATUS - text | figures" and an exit code 0 OK, 1 WARNING, 2 CRITICAL, 3 UNKNOWN.
namespace monitoring_plugin {

// The name each read command's first line starts with.
inline constexpr char kPostingName[] = "WADRIN POSTING";  // --check, and a usage error
inline constexpr char kPreviewName[] = "WADRIN PREVIEW";
inline constexpr char kReportName[] = "WADRIN REPORT";

}  // namespace monitoring_plugin

// OK, WARNING, CRITICAL or UNKNOWN.
QString statusWord(CheckStatus status);

// The first line of a monitoring plugin: name, status, text, and after "|" the figures.
QString pluginLine(const QString& name, CheckStatus status, const QString& text,
                   const QString& figures);

// The report of a read command that cannot tell: its first line says so with the text, the
// status is UNKNOWN, and the summary holds why (the only field in CSV and JSON).
Report unknownReport(const QString& pluginName, const QString& text, const QString& why);

}  // namespace wadrin
