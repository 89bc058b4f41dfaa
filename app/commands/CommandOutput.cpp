/*
 * Writes the commands' lines to standard output and standard error, each flushed at once, and
 * formats times and amounts the same on every workstation.
 */
#include "app/commands/CommandOutput.h"

#include <cstdio>

#include "app/systemlog/SystemLog.h"

namespace wadrin::command_output {

void out(const QString& line) {
    std::fprintf(stdout, "%s\n", line.toLocal8Bit().constData());
    std::fflush(stdout);
}

void err(const QString& line) {
    std::fprintf(stderr, "%s: %s\n", system_log::kIdentifier, line.toLocal8Bit().constData());
    std::fflush(stderr);
}

QString clockTime(DateTimeValue time) {
    return datetime::toQTime(time).toString(QStringLiteral("HH:mm:ss"));
}

// Always three decimals: 12.5 gives 12.500.
QString amount(double value) {
    return QString::number(value, 'f', 3);
}

}  // namespace wadrin::command_output
