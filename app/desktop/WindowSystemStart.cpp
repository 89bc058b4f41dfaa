/*
 * Installs a Qt message handler for the life of a WindowSystemStart, so that a fatal Qt message
 * turns into one logged line and exit code 1, while messages in categories beginning with "qt.qpa"
 * are stored rather than printed. opened(), which the destructor also runs, puts the previous
 * handler back and replays the stored messages in their order. The handler and the store are
 * file-level state, so constructing a second watch clears any messages the first one held.
 */
#include "app/desktop/WindowSystemStart.h"

#include <QMessageLogContext>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "app/systemlog/SystemLog.h"

namespace wadrin {

namespace {

// Copies the context's strings into owned byte arrays, so the replay does not depend on the
// pointers the context held during the original call.
struct HeldMessage {
    QtMsgType type;
    QByteArray category;
    QByteArray file;
    QByteArray function;
    int line;
    QString text;
};

QtMessageHandler previousHandler = nullptr;
std::vector<HeldMessage> held;

bool isPlatformCategory(const char* category) {
    return category && std::strncmp(category, "qt.qpa", 6) == 0;
}

// For a fatal message, the reason comes from the first held message above debug level; if there is
// none, it comes from the fatal text itself.
void watch(QtMsgType type, const QMessageLogContext& context, const QString& text) {
    if (type == QtFatalMsg) {
        QString first;
        for (const HeldMessage& m : held)
            if (m.type != QtDebugMsg) {
                first = m.text;
                break;
            }
        const QString line = WindowSystemStart::failureText(text, first);
        system_log::record(system_log::Level::Error, line);
        // Inside the making of QApplication nothing can be unwound safely; the line is out.
        std::fflush(stderr);
        std::_Exit(1);
    }
    if (isPlatformCategory(context.category)) {
        held.push_back(
            {type, context.category, context.file, context.function, context.line, text});
        return;
    }
    if (previousHandler) previousHandler(type, context, text);
}

// Example: "  No display.  Aborting." becomes "No display". Text with no period is returned whole,
// with its whitespace simplified.
QString firstSentence(const QString& text) {
    const QString simplified = text.simplified();
    const qsizetype end = simplified.indexOf(u'.');
    return end < 0 ? simplified : simplified.left(end);
}

}  // namespace

WindowSystemStart::WindowSystemStart() {
    held.clear();
    previousHandler = qInstallMessageHandler(watch);
}

WindowSystemStart::~WindowSystemStart() {
    opened();
}

// watching_ makes a second call, such as the destructor's after an explicit one, do nothing. The
// old handler is restored before the replay, so replayed messages reach it instead of being held
// again.
void WindowSystemStart::opened() {
    if (!watching_) return;
    watching_ = false;
    qInstallMessageHandler(previousHandler);
    for (const HeldMessage& m : held) {
        const QMessageLogContext context(m.file.constData(), m.line, m.function.constData(),
                                         m.category.constData());
        qt_message_output(m.type, context, m.text);
    }
    held.clear();
}

// A platform message that is empty or only whitespace counts as absent; then the fatal message's
// first sentence is used instead.
QString WindowSystemStart::failureText(const QString& fatalMessage,
                                       const QString& firstPlatformMessage) {
    const QString reason = firstPlatformMessage.trimmed().isEmpty()
                               ? firstSentence(fatalMessage)
                               : firstPlatformMessage.simplified();
    return QStringLiteral(
               "the poster cannot open its window (%1); to post on a machine without a "
               "desktop, run WadrinRate --service")
        .arg(reason);
}

}  // namespace wadrin
