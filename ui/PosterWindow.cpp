#include "ui/PosterWindow.h"

#include <QApplication>
#include <QContextMenuEvent>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPalette>
#include <QScreen>
#include <QStyle>

#include "base/Regional.h"
#include "base/Version.h"
#include "ui/CloseIcon.h"
#include "ui/ErrorBox.h"

namespace wadrin {

namespace {

const QString kCaption = QStringLiteral("Wadrin 8.018 ==> الايجار الآلي");
constexpr QSize kClientSize(366, 155);
const QColor kPostingGreen(0, 128, 0);

// The suite's Windows fonts first, then look-alikes that Linux installs carry.
const QStringList kSansSerif = {QStringLiteral("MS Sans Serif"), QStringLiteral("Liberation Sans"),
                                QStringLiteral("DejaVu Sans")};
const QStringList kSerif = {QStringLiteral("Times New Roman"), QStringLiteral("Liberation Serif"),
                            QStringLiteral("DejaVu Serif")};

QFont pixelFont(const QStringList& families, int pixelSize, bool bold) {
    QFont font;
    font.setFamilies(families);
    font.setPixelSize(pixelSize);
    font.setBold(bold);
    return font;
}

// The hotel's names are upper-cased in the letters a to z only; every other character,
// Arabic included, stays as it is.
QString upperCaseLatinLetters(const QString& text) {
    QString out = text;
    for (QChar& c : out) {
        if (c >= QLatin1Char('a') && c <= QLatin1Char('z')) c = QChar(c.unicode() - ('a' - 'A'));
    }
    return out;
}

QLabel* makeLabel(QWidget* parent, const QString& text, const QRect& place) {
    auto* label = new QLabel(text, parent);
    label->setGeometry(place);
    return label;
}

const QRect kLabel1Place(144, 43, 76, 13);
const QRect kLabel2Place(74, 83, 134, 13);
const QRect kLabel3Place(219, 82, 75, 16);

// A label sized to its text keeps its designed place, measured in the suite's own font. Where
// the font that stands in for it needs more room, the label grows to the left, keeping its right
// edge as a right-to-left label that sizes itself does, so that no text is cut off.
void fitToText(QLabel* label, const QRect& designed) {
    QRect place = designed;
    const int needed = label->fontMetrics().horizontalAdvance(label->text());
    if (needed > place.width()) place.setLeft(place.right() + 1 - needed);
    label->setGeometry(place);
}

}  // namespace

PosterWindow::PosterWindow(PostingSystem& posting, QWidget* parent)
    : QWidget(parent, Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                          Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint |
                          Qt::MSWindowsFixedSizeDialogHint),
      posting_(posting) {
    posting_.setView(this);
    setWindowTitle(kCaption);
    setFixedSize(kClientSize);
    setLayoutDirection(Qt::RightToLeft);
    setFont(pixelFont(kSansSerif, 11, false));

    buttonFace_ = QApplication::palette().color(QPalette::Button);
    setAutoFillBackground(true);
    setPostingColour(false);

    createControls();
    createMenu();

    clockTimer.setInterval(1000);
    connect(&clockTimer, &QTimer::timeout, this, [this] { guarded([this] { tick(); }); });
    clockTimer.start();
}

PosterWindow::~PosterWindow() {
    clockTimer.stop();
    posting_.setView(nullptr);
}

// Controls sit at fixed places in client coordinates. Qt does not mirror the geometry of
// children placed by hand under a right-to-left layout direction (only layouts mirror), so each
// control's geometry() is the left, top, width and height of the window's design (labels sized to
// their text may grow, see fitToText); the direction still governs text alignment, the button's
// picture side and the menu.
void PosterWindow::createControls() {
    clockLabel = makeLabel(this, QStringLiteral("01/01/2008"), QRect(85, 8, 201, 22));
    clockLabel->setObjectName(QStringLiteral("sLabel1"));
    clockLabel->setAlignment(Qt::AlignCenter);
    clockLabel->setFont(pixelFont(kSerif, 19, true));

    versionLabel =
        makeLabel(this, QStringLiteral("version: ") + QLatin1String(kVersion), kLabel1Place);
    versionLabel->setObjectName(QStringLiteral("Label1"));
    versionLabel->installEventFilter(this);
    fitToText(versionLabel, kLabel1Place);

    lastPostingCaption =
        makeLabel(this, QStringLiteral("Last room charge posted in: "), kLabel2Place);
    lastPostingCaption->setObjectName(QStringLiteral("Label2"));
    fitToText(lastPostingCaption, kLabel2Place);

    lastPostingLabel = makeLabel(this, QStringLiteral("22/02/2012"), kLabel3Place);
    lastPostingLabel->setObjectName(QStringLiteral("Label3"));
    lastPostingLabel->setFont(pixelFont(kSansSerif, 13, true));
    QPalette red = lastPostingLabel->palette();
    red.setColor(QPalette::WindowText, Qt::red);
    lastPostingLabel->setPalette(red);
    fitToText(lastPostingLabel, kLabel3Place);

    closeButton = new QPushButton(QIcon(closeButtonPicture()), QStringLiteral("اغلاق"), this);
    closeButton->setObjectName(QStringLiteral("B1"));
    closeButton->setGeometry(8, 104, 355, 41);
    closeButton->setIconSize(QSize(32, 32));
    closeButton->setFont(pixelFont(kSerif, 16, true));
    // Enter presses the button while it has the focus, as Space does.
    closeButton->setAutoDefault(true);
    closeButton->setEnabled(false);
    connect(closeButton, &QPushButton::clicked, this,
            [this] { guarded([this] { closeButtonClicked(); }); });
}

// The right-click menu. Its shortcuts are also actions of the window itself, so they work
// whenever the window has the focus, without the menu being open. "Exit" is not in the menu:
// an action hidden in Qt loses its shortcut, and its shortcut must keep working.
void PosterWindow::createMenu() {
    popupMenu = new QMenu(this);
    popupMenu->setObjectName(QStringLiteral("PopupMenu1"));
    popupMenu->setLayoutDirection(Qt::RightToLeft);

    minimizeAction = popupMenu->addAction(QStringLiteral("تصغير"));
    minimizeAction->setObjectName(QStringLiteral("N19"));
    menuSeparator = popupMenu->addSeparator();
    menuSeparator->setObjectName(QStringLiteral("N22"));
    restoreAction = popupMenu->addAction(QStringLiteral("تكبير"));
    restoreAction->setObjectName(QStringLiteral("N31"));

    computerNameAction = popupMenu->addAction(QStringLiteral("Comp Name"));
    computerNameAction->setObjectName(QStringLiteral("CompName1"));
    computerNameAction->setShortcut(QKeySequence(Qt::CTRL | Qt::ALT | Qt::Key_N));
    computerNameAction->setShortcutContext(Qt::WindowShortcut);
    connect(computerNameAction, &QAction::triggered, this,
            [this] { guarded([this] { showComputerName(); }); });
    addAction(computerNameAction);

    // The night auditor's reports, after the window's own entries.
    auditSeparator = popupMenu->addSeparator();
    auditSeparator->setObjectName(QStringLiteral("N40"));
    tonightsChargesAction = popupMenu->addAction(tr("Tonight's charges"));
    tonightsChargesAction->setObjectName(QStringLiteral("TonightsCharges1"));
    connect(tonightsChargesAction, &QAction::triggered, this, [this] {
        guarded([this] {
            if (openTonightsCharges_) openTonightsCharges_();
        });
    });
    postingReportAction = popupMenu->addAction(tr("Posting report"));
    postingReportAction->setObjectName(QStringLiteral("PostingReport1"));
    connect(postingReportAction, &QAction::triggered, this, [this] {
        guarded([this] {
            if (openPostingReport_) openPostingReport_();
        });
    });

    exitAction = new QAction(QStringLiteral("Exit"), this);
    exitAction->setObjectName(QStringLiteral("Exit2"));
    exitAction->setShortcut(QKeySequence(Qt::CTRL | Qt::ALT | Qt::Key_S));
    exitAction->setShortcutContext(Qt::WindowShortcut);
    connect(exitAction, &QAction::triggered, this,
            [this] { guarded([this] { exitRequested(); }); });
    addAction(exitAction);
}

void PosterWindow::showConnection(const QString& server, const QString& user) {
    connectionServer_ = server;
    connectionUser_ = user;
    setWindowTitle(connectionUser_ + u'@' + connectionServer_);
}

void PosterWindow::refreshLastPostingDate() {
    const DateTimeValue lastPosted = posting_.lastPostingDate();
    showLastPostingDate(lastPosted, RegionalSettings::system().shortDate(lastPosted));
}

void PosterWindow::activate() {
    computerName = computerNetName();
    refreshLastPostingDate();

    const HotelInfo info = posting_.hotelInfo();
    pc1 = upperCaseLatinLetters(info.pc1);
    pc2 = upperCaseLatinLetters(info.pc2);
    pc3 = upperCaseLatinLetters(info.pc3);
    hotelHeader = upperCaseLatinLetters(info.topHeader);
}

void PosterWindow::versionLabelClicked() {
    refreshLastPostingDate();
}

void PosterWindow::keyDown(int& key, Qt::KeyboardModifiers shift) {
    if (shift.testFlag(Qt::AltModifier) && key == Qt::Key_F4) key = 0;
}

void PosterWindow::closeButtonClicked() {
    posting_.closeLedgerWriter();
    close();
}

bool PosterWindow::mayClose() {
    hide();
    return false;
}

// Without a nested event loop: the shortcut may arrive in a posting's pause, and a box that
// waited for its answer there would hold the posting's transaction and lock open.
void PosterWindow::showComputerName() {
    showNoticeBox(computerName);
}

// Ends the event loop directly, without a close request: QCoreApplication::quit() would first
// send the window a close event, which the close query answers by refusing and hiding.
void PosterWindow::exitRequested() {
    QCoreApplication::exit(0);
}

void PosterWindow::tick() {
    posting_.tick();
}

void PosterWindow::setAuditOpeners(std::function<void()> tonightsCharges,
                                   std::function<void()> postingReport) {
    openTonightsCharges_ = std::move(tonightsCharges);
    openPostingReport_ = std::move(postingReport);
}

void PosterWindow::setTimerEnabled(bool enabled) {
    if (enabled)
        clockTimer.start();
    else
        clockTimer.stop();
}

void PosterWindow::setPostingColour(bool posting) {
    QPalette pal = palette();
    pal.setColor(QPalette::Window, posting ? kPostingGreen : buttonFace_);
    setPalette(pal);
}

void PosterWindow::setBusyCursor(bool busy) {
    if (busy) {
        setCursor(Qt::WaitCursor);
        closeButton->setCursor(Qt::WaitCursor);
    } else {
        unsetCursor();
        closeButton->unsetCursor();
    }
}

void PosterWindow::enableCloseButton() {
    closeButton->setEnabled(true);
}

// A hidden window draws nothing, so a tick while it is hidden only keeps the time for when it
// shows again: the label's text, layout and accessibility updates wait until then.
void PosterWindow::showClock(const QString& text) {
    if (hidden_) {
        clockWhileHidden_ = text;
        return;
    }
    clockLabel->setText(text);
}

void PosterWindow::showLastPostingDate(DateTimeValue, const QString& text) {
    lastPostingLabel->setText(text);
    fitToText(lastPostingLabel, kLabel3Place);
}

void PosterWindow::processPendingEvents() {
    QCoreApplication::processEvents();
}

bool PosterWindow::event(QEvent* event) {
    // The activation step runs once, when the window first becomes active; later activations
    // (switching programs, closing a message box) do not repeat it.
    if (event->type() == QEvent::WindowActivate && !activated_) {
        activated_ = true;
        guarded([this] { activate(); });
    }
    return QWidget::event(event);
}

bool PosterWindow::windowItselfHasFocus() const {
    const QWidget* focused = focusWidget();
    return focused == nullptr || focused == this;
}

void PosterWindow::keyPressEvent(QKeyEvent* event) {
    int key = event->key();
    const bool fromWindow = windowItselfHasFocus();
    // The key handler sees only keys pressed while the window itself has the focus; keys that a
    // focused control leaves unhandled still arrive here and take the default path below.
    if (fromWindow) guarded([&] { keyDown(key, event->modifiers()); });
    if (key == 0) {
        event->accept();
        return;
    }
    // Esc presses the close button, as the window's cancel button, while it is enabled.
    if (key == Qt::Key_Escape && closeButton->isEnabled()) {
        event->accept();
        closeButton->click();
        return;
    }
    // Alt+F4 that a focused control did not handle is the window system's close request. On a
    // desktop the window manager usually takes the key first; either way the window hides.
    if (!fromWindow && key == Qt::Key_F4 && event->modifiers().testFlag(Qt::AltModifier)) {
        event->accept();
        close();
        return;
    }
    QWidget::keyPressEvent(event);
}

void PosterWindow::closeEvent(QCloseEvent* event) {
    bool canClose = true;
    guarded([&] { canClose = mayClose(); });
    if (canClose)
        event->accept();
    else
        event->ignore();
}

bool PosterWindow::eventFilter(QObject* watched, QEvent* event) {
    if (watched == versionLabel && event->type() == QEvent::MouseButtonRelease) {
        const auto* mouse = static_cast<QMouseEvent*>(event);
        if (mouse->button() == Qt::LeftButton &&
            versionLabel->rect().contains(mouse->position().toPoint()))
            guarded([this] { versionLabelClicked(); });
    }
    return QWidget::eventFilter(watched, event);
}

void PosterWindow::contextMenuEvent(QContextMenuEvent* event) {
    const QPoint at = event->reason() == QContextMenuEvent::Mouse
                          ? event->globalPos()
                          : mapToGlobal(QPoint(width() / 2, height() / 2));
    popupMenu->popup(at);
    event->accept();
}

void PosterWindow::showEvent(QShowEvent* event) {
    // Centred on the screen when first shown, frame included; the showing comes after this
    // event, so the window appears in place.
    if (!centred_) {
        centred_ = true;
        if (const QScreen* s = screen()) {
            move(QStyle::alignedRect(Qt::LeftToRight, Qt::AlignCenter, frameGeometry().size(),
                                     s->availableGeometry())
                     .topLeft());
        }
    }
    hidden_ = false;
    if (!clockWhileHidden_.isNull()) {
        clockLabel->setText(clockWhileHidden_);
        clockWhileHidden_ = QString();
    }
    QWidget::showEvent(event);
}

void PosterWindow::hideEvent(QHideEvent* event) {
    hidden_ = true;
    QWidget::hideEvent(event);
}

}  // namespace wadrin
