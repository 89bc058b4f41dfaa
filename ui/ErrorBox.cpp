#include "ui/ErrorBox.h"

#include <QApplication>
#include <QMessageBox>
#include <QPointer>
#include <cstdio>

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

}  // namespace

void setShownMessageRecorder(void (*recorder)(const QString& text)) {
    shownMessageRecorder = recorder;
}

void showErrorBox(const QString& message) {
    const QString text = errorBoxText(message);
    writeToStandardError(text);
    if (!haveWidgets()) return;

    QPointer<QMessageBox>& box = openErrorBox();
    if (box.isNull()) {
        box = new QMessageBox(QMessageBox::Critical, kApplicationTitle, text, QMessageBox::Ok);
        box->setAttribute(Qt::WA_DeleteOnClose);
        // Not modal: the clock and the daily posting go on while the box is open.
        box->setWindowModality(Qt::NonModal);
    } else {
        box->setText(text);
    }
    box->show();
    box->raise();
}

void showMessageBox(const QString& text) {
    if (!haveWidgets()) {
        writeToStandardError(text);
        return;
    }
    QMessageBox box(QMessageBox::NoIcon, kApplicationTitle, text, QMessageBox::Ok);
    box.exec();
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
