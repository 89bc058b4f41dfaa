/*
 * Routes the program's records either to the systemd journal, with structured fields, or to
 * syslog(3), optionally echoing them to standard error. toJournal decides the route once per
 * process; write sends to the chosen log, and record adds standard error unless that is the
 * journal. PostingLog maps the levels and events of PostingRecord onto these calls. The hotel name
 * set by setHotel is process-wide state that both routes read. On Windows write does nothing, so
 * only record's standard error output remains.
 */
#include "app/systemlog/SystemLog.h"

#include <QByteArray>
#include <cstdio>
#include <vector>

#ifndef _WIN32
#include <sys/stat.h>
#include <sys/uio.h>
#include <syslog.h>
#include <unistd.h>
#endif
#ifdef WADRIN_HAVE_SYSTEMD
#include <systemd/sd-journal.h>
#endif

namespace wadrin::system_log {

namespace {

// A function-local static exists from its first use, whatever order the statics of other files are
// initialised in.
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
    // Reached only if level holds a value outside the enum's three cases.
    return LOG_ERR;
}
#endif

#ifdef WADRIN_HAVE_SYSTEMD
// JOURNAL_STREAM is "<device>:<inode>" of the stream systemd connected standard output and error
// to; it counts only while standard error is still that stream.
bool standardErrorIsJournal() {
    // For example, "8:12345" counts only if fstat on descriptor 2 reports device 8 and inode
    // 12345. If standard error was redirected after systemd started the process, this gives false.
    const QByteArray stream = qgetenv("JOURNAL_STREAM");
    const qsizetype colon = stream.indexOf(':');
    // A colon at position 0, or no colon at all, leaves no device number to read.
    if (colon <= 0) return false;
    bool deviceOk = false;
    bool inodeOk = false;
    const qulonglong device = stream.left(colon).toULongLong(&deviceOk);
    const qulonglong inode = stream.mid(colon + 1).toULongLong(&inodeOk);
    struct stat st {};
    if (!deviceOk || !inodeOk || ::fstat(STDERR_FILENO, &st) != 0) return false;
    return static_cast<qulonglong>(st.st_dev) == device &&
           static_cast<qulonglong>(st.st_ino) == inode;
}

void sendToJournal(Level level, const QString& message, Event event,
                   const PostingFigures& figures) {
    // Each field is a NAME=value byte string, as sd_journal_sendv takes them.
    std::vector<QByteArray> fields{"MESSAGE=" + message.toUtf8(),
                                   "PRIORITY=" + QByteArray::number(priorityOf(level)),
                                   QByteArray("SYSLOG_IDENTIFIER=") + kIdentifier};
    if (event != Event::Note) fields.push_back(QByteArray("MESSAGE_ID=") + messageId(event));
    if (!hotel().isEmpty()) fields.push_back("WADRIN_HOTEL=" + hotel().toUtf8());
    // A date of 0 means no date. The optional figures are added only when present, and decimals
    // are written with 3 places.
    if (figures.date != 0)
        fields.push_back("WADRIN_DATE=" + datetime::isoDate(figures.date).toUtf8());
    if (figures.rooms) fields.push_back("WADRIN_ROOMS=" + QByteArray::number(*figures.rooms));
    if (figures.invoiceTotal)
        fields.push_back("WADRIN_INVOICE_TOTAL=" +
                         QByteArray::number(*figures.invoiceTotal, 'f', 3));
    if (figures.seconds)
        fields.push_back("WADRIN_SECONDS=" + QByteArray::number(*figures.seconds, 'f', 3));
    // The iovecs point into the buffers of fields, which must stay alive and unchanged until
    // sd_journal_sendv returns.
    std::vector<iovec> parts;
    for (QByteArray& field : fields)
        parts.push_back(iovec{field.data(), static_cast<size_t>(field.size())});
    ::sd_journal_sendv(parts.data(), static_cast<int>(parts.size()));
}
#endif

// Note, and any value outside the cases, maps to Event::Note, which sendToJournal sends without a
// MESSAGE_ID.
Event eventOf(PostingEvent kind) {
    switch (kind) {
        case PostingEvent::Posted:
            return Event::Posted;
        case PostingEvent::RolledBack:
            return Event::RolledBack;
        case PostingEvent::Refused:
            return Event::Refused;
        case PostingEvent::Failed:
            return Event::Failed;
        case PostingEvent::OutcomeUnknown:
            return Event::OutcomeUnknown;
        case PostingEvent::Note:
            break;
    }
    return Event::Note;
}

}  // namespace

const char* messageId(Event event) {
    // Made once with systemd-id128 new. Searches and alerts rely on them: never change one.
    switch (event) {
        case Event::Start:
            return "9f076c9daad34f07b427009bb46c3de2";
        case Event::Posted:
            return "f247a970fad4441ea27a78ef9f409e51";
        case Event::RolledBack:
            return "1fc64254afba409c8f345b17495b6848";
        case Event::Refused:
            return "cf917c8b2f484616bef04db280d41d50";
        case Event::Failed:
            return "7784732535ee4824a0d04550fd474026";
        case Event::OutcomeUnknown:
            return "c05a814365bd47378102909d20a1e85b";
        case Event::Note:
            break;
    }
    return "";
}

void setHotel(const QString& name) {
    hotel() = name;
}

// Windows has no syslog; there standard error is the record.
void open() {
#ifndef _WIN32
    static bool opened = false;
    // The static flag turns repeated calls into no-ops, so openlog runs once.
    if (opened) return;
    ::openlog(kIdentifier, LOG_PID, LOG_USER);
    opened = true;
#endif
}

bool toJournal() {
#ifdef WADRIN_HAVE_SYSTEMD
    // Decided on the first call and cached, so a later redirection of standard error does not
    // change the route.
    static const bool journal = standardErrorIsJournal();
    return journal;
#else
    return false;
#endif
}

void write([[maybe_unused]] Level level, [[maybe_unused]] const QString& message,
           [[maybe_unused]] Event event, [[maybe_unused]] const PostingFigures& figures) {
#ifdef WADRIN_HAVE_SYSTEMD
    if (toJournal()) {
        sendToJournal(level, message, event, figures);
        // Returning here keeps the same record from also going to syslog.
        return;
    }
#endif
#ifndef _WIN32
    open();
    // The records of the hotels of one machine are told apart by the hotel's name.
    const QString text =
        hotel().isEmpty() ? message : QStringLiteral("[%1] %2").arg(hotel(), message);
    ::syslog(priorityOf(level), "%s", text.toUtf8().constData());
#endif
}

void record(Level level, const QString& message, Event event, const PostingFigures& figures) {
    write(level, message, event, figures);
    // On the journal, a line on standard error would show the same record a second time.
    if (toJournal()) return;
    // The line on standard error has no hotel prefix and uses the local 8-bit encoding. The flush
    // keeps it in order with other output.
    std::fprintf(stderr, "%s: %s\n", kIdentifier, message.toLocal8Bit().constData());
    std::fflush(stderr);
}

void PostingLog::write(PostingRecord::Level level, const QString& line) {
    event(level, line, PostingEvent::Note, PostingFigures{});
}

void PostingLog::event(PostingRecord::Level level, const QString& line, PostingEvent kind,
                       const PostingFigures& figures) {
    // Info and Warning map one to one; any other level becomes Error.
    const system_log::Level ours = level == PostingRecord::Level::Info ? system_log::Level::Info
                                   : level == PostingRecord::Level::Warning
                                       ? system_log::Level::Warning
                                       : system_log::Level::Error;
    if (alsoStandardError_)
        record(ours, line, eventOf(kind), figures);
    else
        system_log::write(ours, line, eventOf(kind), figures);
}

}  // namespace wadrin::system_log
