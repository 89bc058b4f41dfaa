#pragma once

#include <QString>
#include <exception>
#include <utility>

#include "base/Error.h"
#include "db/Errors.h"

namespace wadrin {

inline const QString kApplicationTitle = QStringLiteral("Wadrin Rate");

// Writes the error to standard error and shows it in the error box (error icon, the application
// title as caption). The box does not block the event loop: the clock and the daily posting go
// on while it is shown, and a later error replaces the text of a box that is still open. The box
// comes up without taking the focus or coming to the front, and the same text is not shown again
// while its box is open, nor within a minute after that box was closed; standard error and the
// system log still get every occurrence; they get the logged text when one is given (the error
// with the step that met it), else the box's.
void showErrorBox(const QString& message, const QString& logged = {});

// A plain message box (no icon, one OK button, the application title) that waits until it is
// confirmed.
void showMessageBox(const QString& text);

// The same plain box shown in answer to the user, without waiting: the event loop, and with it a
// posting in progress, goes on while it is open. A later notice replaces the text of an open one.
void showNoticeBox(const QString& text);

// Ends the event loop with the exit code once it runs and no error box is open any more: at once
// when none is, else when the open one is confirmed or closed, so that an error shown just before
// the end can be read.
void exitOnceErrorBoxIsConfirmed(int code);

// Receives the text of every error box and message box shown, besides standard error; the
// program keeps them in the system log. None by default.
void setShownMessageRecorder(void (*recorder)(const QString& text));

// Runs an event handler; an error ends the handler and is shown in the error box, and the
// program goes on with the next event.
template <typename Handler>
void guarded(Handler&& handler) {
    try {
        std::forward<Handler>(handler)();
    } catch (const std::exception& e) {
        showErrorBox(QString::fromUtf8(e.what()), errorBoxText(loggedText(e)));
    } catch (...) {
        showErrorBox(QStringLiteral("Unknown error"));
    }
}

}  // namespace wadrin
