#include "ui/ErrorBox.h"

#include <QApplication>
#include <QMessageBox>
#include <QPointer>
#include <chrono>
#include <cstdio>

#include "base/RepeatedMessages.h"

namespace wadrin {

namespace {

bool haveWidgets() {
    return qobject_cast<QApplication*>(QCoreApplication::instance()) != nullptr;
}

void (*shownMessageRecorder)(const QString&) = nullptr;

void writeToStandardError(const QString& text) {
    const QByteArray line = (kApplicationTitle + QStringLiteral(": ") + text).toLocal8Bit();
    std::fprintf(stderr, "%s\n", line.constData());
    std::fflush(stderr);
    if (shownMessageRecorder) shownMessageRecorder(text);
}

// The one error box: a later error replaces the text of a box that is still open, so a failure
// repeated on every tick does not pile up windows.
QPointer<QMessageBox>& openErrorBox() {
    static QPointer<QMessageBox> box;
    return box;
}

// Which error texts the box shows again: a text is not shown again while its box is open, nor
// within a minute after the box was closed.
RepeatedMessages& shownErrors() {
    static RepeatedMessages shown;
    return shown;
}

// A box that comes up by itself (not in answer to the user) does not take the keyboard from the
// program the user is typing in, nor come to the front.
QMessageBox* newBoxWithoutFocus(QMessageBox::Icon icon, const QString& text) {
    auto* box = new QMessageBox(icon, kApplicationTitle, text, QMessageBox::Ok);
    box->setAttribute(Qt::WA_DeleteOnClose);
    box->setAttribute(Qt::WA_ShowWithoutActivating);
    // Not modal: the clock and the daily posting go on while the box is open.
    box->setWindowModality(Qt::NonModal);
    return box;
}

}  // namespace

void setShownMessageRecorder(void (*recorder)(const QString& text)) {
    shownMessageRecorder = recorder;
}

void showErrorBox(const QString& message, const QString& logged) {
    const QString text = errorBoxText(message);
    // Every occurrence reaches standard error and the system log, also those the box holds back.
    writeToStandardError(logged.isEmpty() ? text : logged);
    if (!haveWidgets()) return;

    const auto now = std::chrono::steady_clock::now();
    QPointer<QMessageBox>& box = openErrorBox();
    const bool open = !box.isNull() && box->isVisible();
    if (open && box->text() == text) return;
    if (!shownErrors().shouldSay(text, now)) return;

    if (box.isNull()) {
        box = newBoxWithoutFocus(QMessageBox::Critical, text);
        // The quiet minute of a text starts when the box that shows it is closed.
        QObject::connect(box, &QDialog::finished, box, [b = box.data()] {
            shownErrors().saidUntil(b->text(), std::chrono::steady_clock::now());
        });
    } else {
        if (open) shownErrors().saidUntil(box->text(), now);
        box->setText(text);
    }
    box->show();
}

void showMessageBox(const QString& text) {
    if (!haveWidgets()) {
        writeToStandardError(text);
        return;
    }
    QMessageBox box(QMessageBox::NoIcon, kApplicationTitle, text, QMessageBox::Ok);
    box.exec();
}

void showNoticeBox(const QString& text) {
    if (!haveWidgets()) {
        writeToStandardError(text);
        return;
    }
    static QPointer<QMessageBox> box;
    if (box.isNull()) {
        box = new QMessageBox(QMessageBox::NoIcon, kApplicationTitle, text, QMessageBox::Ok);
        box->setAttribute(Qt::WA_DeleteOnClose);
        box->setWindowModality(Qt::NonModal);
    } else {
        box->setText(text);
    }
    box->show();
    box->raise();
    box->activateWindow();
}

void exitOnceErrorBoxIsConfirmed(int code) {
    // Queued, so that the end takes effect once the event loop runs. exit() rather than quit():
    // quit() first asks the windows to close, which the main window refuses (it only hides).
    QMetaObject::invokeMethod(
        QCoreApplication::instance(),
        [code] {
            QMessageBox* box = openErrorBox();
            if (box == nullptr || !box->isVisible()) {
                QCoreApplication::exit(code);
                return;
            }
            QObject::connect(box, &QDialog::finished, QCoreApplication::instance(),
                             [code] { QCoreApplication::exit(code); });
            // Above the main window, which was shown after it, and ready for Enter.
            box->raise();
            box->activateWindow();
        },
        Qt::QueuedConnection);
}

}  // namespace wadrin
