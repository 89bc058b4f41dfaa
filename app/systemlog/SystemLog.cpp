#include "app/systemlog/SystemLog.h"

#include <cstdio>

#ifndef _WIN32
#include <syslog.h>
#endif

namespace wadrin::system_log {

namespace {

QString& hotel() {
    static QString name;
    return name;
}

#ifndef _WIN32
int priorityOf(Level level) {
    switch (level) {
        case Level::Info:
            return LOG_INFO;
        case Level::Warning:
            return LOG_WARNING;
        case Level::Error:
            return LOG_ERR;
    }
    return LOG_ERR;
}
#endif

}  // namespace

void setHotel(const QString& name) {
    hotel() = name;
}

// Windows has no syslog; there standard error is the record.
void open() {
#ifndef _WIN32
    static bool opened = false;
    if (opened) return;
    ::openlog(kIdentifier, LOG_PID, LOG_USER);
    opened = true;
#endif
}

void write([[maybe_unused]] Level level, [[maybe_unused]] const QString& message) {
#ifndef _WIN32
    open();
    // The records of the hotels of one machine are told apart by the hotel's name.
    const QString text =
        hotel().isEmpty() ? message : QStringLiteral("[%1] %2").arg(hotel(), message);
    ::syslog(priorityOf(level), "%s", text.toUtf8().constData());
#endif
}

void record(Level level, const QString& message) {
    write(level, message);
    std::fprintf(stderr, "%s: %s\n", kIdentifier, message.toLocal8Bit().constData());
    std::fflush(stderr);
}

void PostingLog::write(PostingRecord::Level level, const QString& line) {
    const system_log::Level ours = level == PostingRecord::Level::Info ? system_log::Level::Info
                                   : level == PostingRecord::Level::Warning
                                       ? system_log::Level::Warning
                                       : system_log::Level::Error;
    if (alsoStandardError_)
        record(ours, line);
    else
        system_log::write(ours, line);
}

}  // namespace wadrin::system_log
