#include "ui/TRateForm.h"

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

TRateForm::TRateForm(PostingSystem& posting, QWidget* parent)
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

    Timer1.setInterval(1000);
    connect(&Timer1, &QTimer::timeout, this, [this] { guarded([this] { Timer1Timer(); }); });
    Timer1.start();
}

TRateForm::~TRateForm() {
    Timer1.stop();
    posting_.setView(nullptr);
}

// Controls sit at fixed places in client coordinates. Qt does not mirror the geometry of
// children placed by hand under a right-to-left layout direction (only layouts mirror), so each
// control's geometry() is the left, top, width and height of the window's design (labels sized to
// their text may grow, see fitToText); the direction still governs text alignment, the button's
// picture side and the menu.
void TRateForm::createControls() {
    sLabel1 = makeLabel(this, QStringLiteral("01/01/2008"), QRect(85, 8, 201, 22));
    sLabel1->setObjectName(QStringLiteral("sLabel1"));
    sLabel1->setAlignment(Qt::AlignCenter);
    sLabel1->setFont(pixelFont(kSerif, 19, true));

    Label1 = makeLabel(this, QStringLiteral("version: ") + QLatin1String(kVersion), kLabel1Place);
    Label1->setObjectName(QStringLiteral("Label1"));
    Label1->installEventFilter(this);
    fitToText(Label1, kLabel1Place);

    Label2 = makeLabel(this, QStringLiteral("Last room charge posted in: "), kLabel2Place);
    Label2->setObjectName(QStringLiteral("Label2"));
    fitToText(Label2, kLabel2Place);

    Label3 = makeLabel(this, QStringLiteral("22/02/2012"), kLabel3Place);
    Label3->setObjectName(QStringLiteral("Label3"));
    Label3->setFont(pixelFont(kSansSerif, 13, true));
    QPalette red = Label3->palette();
    red.setColor(QPalette::WindowText, Qt::red);
    Label3->setPalette(red);
    fitToText(Label3, kLabel3Place);

    B1 = new QPushButton(QIcon(closeButtonPicture()), QStringLiteral("اغلاق"), this);
    B1->setObjectName(QStringLiteral("B1"));
    B1->setGeometry(8, 104, 355, 41);
    B1->setIconSize(QSize(32, 32));
    B1->setFont(pixelFont(kSerif, 16, true));
    // Enter presses the button while it has the focus, as Space does.
    B1->setAutoDefault(true);
    B1->setEnabled(false);
    connect(B1, &QPushButton::clicked, this, [this] { guarded([this] { B1Click(); }); });
}

// The right-click menu. Its shortcuts are also actions of the window itself, so they work
// whenever the window has the focus, without the menu being open. "Exit" is not in the menu:
// an action hidden in Qt loses its shortcut, and its shortcut must keep working.
void TRateForm::createMenu() {
    PopupMenu1 = new QMenu(this);
    PopupMenu1->setObjectName(QStringLiteral("PopupMenu1"));
    PopupMenu1->setLayoutDirection(Qt::RightToLeft);

    N19 = PopupMenu1->addAction(QStringLiteral("تصغير"));
    N19->setObjectName(QStringLiteral("N19"));
    N22 = PopupMenu1->addSeparator();
    N22->setObjectName(QStringLiteral("N22"));
    N31 = PopupMenu1->addAction(QStringLiteral("تكبير"));
    N31->setObjectName(QStringLiteral("N31"));

    CompName1 = PopupMenu1->addAction(QStringLiteral("Comp Name"));
    CompName1->setObjectName(QStringLiteral("CompName1"));
    CompName1->setShortcut(QKeySequence(Qt::CTRL | Qt::ALT | Qt::Key_N));
    CompName1->setShortcutContext(Qt::WindowShortcut);
    connect(CompName1, &QAction::triggered, this,
            [this] { guarded([this] { CompName1Click(); }); });
    addAction(CompName1);

    // The night auditor's reports, after the window's own entries.
    N40 = PopupMenu1->addSeparator();
    N40->setObjectName(QStringLiteral("N40"));
    TonightsCharges1 = PopupMenu1->addAction(tr("Tonight's charges"));
    TonightsCharges1->setObjectName(QStringLiteral("TonightsCharges1"));
    connect(TonightsCharges1, &QAction::triggered, this, [this] {
        guarded([this] {
            if (openTonightsCharges_) openTonightsCharges_();
        });
    });
    PostingReport1 = PopupMenu1->addAction(tr("Posting report"));
    PostingReport1->setObjectName(QStringLiteral("PostingReport1"));
    connect(PostingReport1, &QAction::triggered, this, [this] {
        guarded([this] {
            if (openPostingReport_) openPostingReport_();
        });
    });

    Exit2 = new QAction(QStringLiteral("Exit"), this);
    Exit2->setObjectName(QStringLiteral("Exit2"));
    Exit2->setShortcut(QKeySequence(Qt::CTRL | Qt::ALT | Qt::Key_S));
    Exit2->setShortcutContext(Qt::WindowShortcut);
    connect(Exit2, &QAction::triggered, this, [this] { guarded([this] { Exit2Click(); }); });
    addAction(Exit2);
}

void TRateForm::showConnection(const QString& server, const QString& user) {
    GenIP = server;
    GenUser = user;
    setWindowTitle(GenUser + u'@' + GenIP);
}

void TRateForm::refreshLastPostingDate() {
    const DateTimeValue lastPosted = posting_.lastPostingDate();
    showLastPostingDate(lastPosted, RegionalSettings::system().shortDate(lastPosted));
}

void TRateForm::FormActivate() {
    PrnComputerRateName = GetComputerNetName();
    refreshLastPostingDate();

    const HotelInfo info = posting_.hotelInfo();
    PrnPC1 = upperCaseLatinLetters(info.pc1);
    PrnPC2 = upperCaseLatinLetters(info.pc2);
    PrnPC3 = upperCaseLatinLetters(info.pc3);
    ThisHotel = upperCaseLatinLetters(info.topHeader);
}

void TRateForm::Label1Click() {
    refreshLastPostingDate();
}

void TRateForm::FormKeyDown(int& key, Qt::KeyboardModifiers shift) {
    if (shift.testFlag(Qt::AltModifier) && key == Qt::Key_F4) key = 0;
}

void TRateForm::B1Click() {
    posting_.closeLedgerStatement();
    close();
}

bool TRateForm::FormCloseQuery() {
    hide();
    return false;
}

// Without a nested event loop: the shortcut may arrive in a posting's pause, and a box that
// waited for its answer there would hold the posting's transaction and lock open.
void TRateForm::CompName1Click() {
    showNoticeBox(PrnComputerRateName);
}

// Ends the event loop directly, without a close request: QCoreApplication::quit() would first
// send the window a close event, which the close query answers by refusing and hiding.
void TRateForm::Exit2Click() {
    QCoreApplication::exit(0);
}

void TRateForm::Timer1Timer() {
    posting_.tick();
}

void TRateForm::setAuditOpeners(std::function<void()> tonightsCharges,
                                std::function<void()> postingReport) {
    openTonightsCharges_ = std::move(tonightsCharges);
    openPostingReport_ = std::move(postingReport);
}

void TRateForm::setTimerEnabled(bool enabled) {
    if (enabled)
        Timer1.start();
    else
        Timer1.stop();
}

void TRateForm::setPostingColour(bool posting) {
    QPalette pal = palette();
    pal.setColor(QPalette::Window, posting ? kPostingGreen : buttonFace_);
    setPalette(pal);
}

void TRateForm::setBusyCursor(bool busy) {
    if (busy) {
        setCursor(Qt::WaitCursor);
        B1->setCursor(Qt::WaitCursor);
    } else {
        unsetCursor();
        B1->unsetCursor();
    }
}

void TRateForm::enableCloseButton() {
    B1->setEnabled(true);
}

// A hidden window draws nothing, so a tick while it is hidden only keeps the time for when it
// shows again: the label's text, layout and accessibility updates wait until then.
void TRateForm::showClock(const QString& text) {
    if (hidden_) {
        clockWhileHidden_ = text;
        return;
    }
    sLabel1->setText(text);
}

void TRateForm::showLastPostingDate(DateTimeValue, const QString& text) {
    Label3->setText(text);
    fitToText(Label3, kLabel3Place);
}

void TRateForm::processPendingEvents() {
    QCoreApplication::processEvents();
}

bool TRateForm::event(QEvent* event) {
    // The activation step runs once, when the window first becomes active; later activations
    // (switching programs, closing a message box) do not repeat it.
    if (event->type() == QEvent::WindowActivate && !activated_) {
        activated_ = true;
        guarded([this] { FormActivate(); });
    }
    return QWidget::event(event);
}

bool TRateForm::windowItselfHasFocus() const {
    const QWidget* focused = focusWidget();
    return focused == nullptr || focused == this;
}

void TRateForm::keyPressEvent(QKeyEvent* event) {
    int key = event->key();
    const bool fromWindow = windowItselfHasFocus();
    // The key handler sees only keys pressed while the window itself has the focus; keys that a
    // focused control leaves unhandled still arrive here and take the default path below.
    if (fromWindow) guarded([&] { FormKeyDown(key, event->modifiers()); });
    if (key == 0) {
        event->accept();
        return;
    }
    // Esc presses the close button, as the window's cancel button, while it is enabled.
    if (key == Qt::Key_Escape && B1->isEnabled()) {
        event->accept();
        B1->click();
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

void TRateForm::closeEvent(QCloseEvent* event) {
    bool canClose = true;
    guarded([&] { canClose = FormCloseQuery(); });
    if (canClose)
        event->accept();
    else
        event->ignore();
}

bool TRateForm::eventFilter(QObject* watched, QEvent* event) {
    if (watched == Label1 && event->type() == QEvent::MouseButtonRelease) {
        const auto* mouse = static_cast<QMouseEvent*>(event);
        if (mouse->button() == Qt::LeftButton &&
            Label1->rect().contains(mouse->position().toPoint()))
            guarded([this] { Label1Click(); });
    }
    return QWidget::eventFilter(watched, event);
}

void TRateForm::contextMenuEvent(QContextMenuEvent* event) {
    const QPoint at = event->reason() == QContextMenuEvent::Mouse
                          ? event->globalPos()
                          : mapToGlobal(QPoint(width() / 2, height() / 2));
    PopupMenu1->popup(at);
    event->accept();
}

void TRateForm::showEvent(QShowEvent* event) {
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
        sLabel1->setText(clockWhileHidden_);
        clockWhileHidden_ = QString();
    }
    QWidget::showEvent(event);
}

void TRateForm::hideEvent(QHideEvent* event) {
    hidden_ = true;
    QWidget::hideEvent(event);
}

}  // namespace wadrin
