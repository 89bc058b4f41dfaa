/*
 * Keeps at most one window of each kind and hands the poster's window the callbacks that open
 * them. open brings forward a live window held by its QPointer, or makes a new one whose settings
 * callback asks the poster's window at each reading, then places it beside that window within the
 * screen. The destructor takes the callbacks back before deleting the windows, so the menu cannot
 * call into a gone object. installDeskTranslation loads the locale's translation from the
 * resources.
 */
#include "app/desktop/AuditWindows.h"

#include <QCoreApplication>
#include <QGuiApplication>
#include <QLocale>
#include <QScreen>
#include <QTranslator>
#include <algorithm>

#include "ui/PosterWindow.h"

namespace wadrin {

AuditWindows::AuditWindows(PosterWindow& form, const Clock& clock) : form_(form), clock_(clock) {
    form_.setAuditOpeners([this] { open(AuditKind::TonightsCharges); },
                          [this] { open(AuditKind::PostingReport); });
}

AuditWindows::~AuditWindows() {
    form_.setAuditOpeners({}, {});
    // A QPointer turns null once its window closes and deletes itself, so only windows still open
    // are deleted here.
    delete charges_.data();
    delete report_.data();
}

AuditWindow* AuditWindows::window(AuditKind kind) const {
    return kind == AuditKind::TonightsCharges ? charges_.data() : report_.data();
}

AuditWindow* AuditWindows::open(AuditKind kind) {
    QPointer<AuditWindow>& slot = kind == AuditKind::TonightsCharges ? charges_ : report_;
    if (slot) {
        slot->showNormal();
        slot->raise();
        slot->activateWindow();
        return slot;
    }
    // The report reads with the settings the window posts with, on a connection of its own.
    PosterWindow* form = &form_;
    slot = new AuditWindow(
        kind, [form] { return form->posting().connectionSettings(); }, clock_);
    // Beside the small window, on the side with room for it, within the screen.
    const QRect panel = form_.frameGeometry();
    QRect place(QPoint(panel.right() + 8, panel.top()), slot->size());
    if (const QScreen* screen = form_.screen()) {
        const QRect room = screen->availableGeometry();
        // Worked case: the screen spans 0 to 1919, the window is 820 wide, and the panel spans
        // 1000 to 1500. The right-hand placement ends at 2327, past 1919, so the window moves to
        // end at 992, left of the panel.
        if (place.right() > room.right()) place.moveRight(panel.left() - 8);
        if (kind == AuditKind::PostingReport) place.translate(24, 24);
        // The max keeps the clamp's range valid when the window is larger than the screen; the
        // window is then pinned to the screen's left and top edges.
        place.moveLeft(std::clamp(place.left(), room.left(),
                                  std::max(room.left(), room.right() - place.width())));
        place.moveTop(std::clamp(place.top(), room.top(),
                                 std::max(room.top(), room.bottom() - place.height())));
    }
    slot->move(place.topLeft());
    slot->show();
    return slot;
}

bool installDeskTranslation(QCoreApplication& app) {
    auto* translator = new QTranslator(&app);
    if (translator->load(QLocale(), QStringLiteral("wadrin"), QStringLiteral("_"),
                         QStringLiteral(":/i18n"))) {
        QCoreApplication::installTranslator(translator);
        return true;
    }
    delete translator;
    return false;
}

}  // namespace wadrin
