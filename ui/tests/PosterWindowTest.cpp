/*
 * Drives PosterWindow against a scratch database and a fixed clock. The tests check its look,
 * menu, keys, close handling, what it reads on activation, its error boxes and the PostingView
 * calls the posting side makes on it. Each FormTest builds the database, clock, PostingSystem and
 * window in member order and points the posting at the database. It also stops the window's clock
 * timer, so ticks happen only where a test drives them. Any message box still open is closed after
 * every test, so no box counts toward the next one.
 */
#include <gtest/gtest.h>

#include <QApplication>
#include <QCloseEvent>
#include <QContextMenuEvent>
#include <QMessageBox>
#include <QPointer>
#include <QScreen>
#include <QSignalSpy>
#include <QTest>
#include <QTimer>
#include <QWindow>
#include <functional>

#include "support/FakeClock.h"
#include "support/HostName.h"
#include "support/MessageBoxes.h"
#include "support/PostingInternals.h"
#include "support/TemporaryHome.h"
#include "support/TestDatabase.h"
#include "ui/ErrorBox.h"
#include "ui/PosterWindow.h"

namespace wadrin {
namespace {

using test::FixedClock;
using test::openMessageBoxes;
using test::ScratchDatabase;

// A home of its own: neither the user's settings nor their font configuration reach the window.
const auto* const kHome = ::testing::AddGlobalTestEnvironment(new test::TemporaryHomeEnvironment);

// Expected text of the close button, compared in the control table.
const QString kArabicClose = QStringLiteral("اغلاق");

void closeMessageBoxes() {
    for (QMessageBox* box : openMessageBoxes()) box->close();
    // Flushes deferred deletes, so boxes scheduled for deletion on close are gone before the next
    // openMessageBoxes count.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

class FormTest : public ::testing::Test {
  protected:
    // Members are built in declaration order, so the database, clock and posting exist before the
    // window; only then is the posting pointed at the scratch database.
    FormTest() {
        test::useDatabase(form.posting(), db);
        // Ticks are driven by the tests that need them.
        form.clockTimer.stop();
    }
    ~FormTest() override { closeMessageBoxes(); }

    // An ASSERT failing here only returns from this helper; the calling test goes on unless it
    // checks for a fatal failure.
    void showAndActivate() {
        form.show();
        form.activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(&form));
    }

    ScratchDatabase db{test::currentTestName()};
    // 10:30:00 on 14 March 2023 is the time the tick tests expect the clock label to show.
    FixedClock clock{datetime::encodeDate(2023, 3, 14) + datetime::encodeTime(10, 30, 0)};
    PostingSystem posting{clock};
    PosterWindow form{posting};
};

// No fixture and no database: only the state the constructor leaves is checked, a running 1000 ms
// timer, a disabled close button and a hidden window.
TEST(FormCreation, StartsTheOneSecondTimerAndTheCloseButtonDisabled) {
    FixedClock clock;
    PostingSystem posting(clock);
    PosterWindow form(posting);
    EXPECT_TRUE(form.clockTimer.isActive());
    EXPECT_EQ(form.clockTimer.interval(), 1000);
    EXPECT_FALSE(form.closeButton->isEnabled());
    EXPECT_FALSE(form.isVisible());
}

// Equal minimum and maximum sizes fix the window at 366 by 155. The flags keep the close button
// and system menu but drop minimise and maximise.
TEST_F(FormTest, WindowHasItsCaptionSizeFrameAndDirection) {
    EXPECT_EQ(form.windowTitle(), QStringLiteral("Wadrin 8.018 ==> الايجار الآلي"));
    EXPECT_EQ(form.size(), QSize(366, 155));
    EXPECT_EQ(form.minimumSize(), QSize(366, 155));
    EXPECT_EQ(form.maximumSize(), QSize(366, 155));

    const Qt::WindowFlags flags = form.windowFlags();
    EXPECT_TRUE(flags.testFlag(Qt::CustomizeWindowHint));
    EXPECT_TRUE(flags.testFlag(Qt::WindowCloseButtonHint));
    EXPECT_TRUE(flags.testFlag(Qt::WindowSystemMenuHint));
    EXPECT_FALSE(flags.testFlag(Qt::WindowMinimizeButtonHint));
    EXPECT_FALSE(flags.testFlag(Qt::WindowMaximizeButtonHint));

    EXPECT_EQ(form.layoutDirection(), Qt::RightToLeft);
    EXPECT_EQ(form.font().families().value(0), QStringLiteral("MS Sans Serif"));
    EXPECT_EQ(form.font().pixelSize(), 11);
    // The window background takes the application's button colour rather than its window colour.
    EXPECT_EQ(form.palette().color(QPalette::Window),
              QApplication::palette().color(QPalette::Button));

    showAndActivate();
    const QRect screen = form.screen()->availableGeometry();
    // One pixel of slack, since halving an odd difference between screen and frame sizes rounds.
    EXPECT_LE(std::abs(form.frameGeometry().center().x() - screen.center().x()), 1);
    EXPECT_LE(std::abs(form.frameGeometry().center().y() - screen.center().y()), 1);
    EXPECT_EQ(form.size(), QSize(366, 155));
}

// Where a label sized to its text sits: its designed top, height and right edge, and at least its
// designed width and the width of its text in the font that stands in for the designed one on
// this machine, so that none of the text is cut off.
void expectFittedPlace(const QLabel* label, const QRect& designed) {
    // QRect::right() is left plus width minus one. For the last-posting label, 219 + 75 - 1 gives
    // 293, and that edge stays fixed while the left edge may move.
    const QRect place = label->geometry();
    EXPECT_EQ(place.top(), designed.top());
    EXPECT_EQ(place.height(), designed.height());
    EXPECT_EQ(place.right(), designed.right());
    EXPECT_GE(place.width(), designed.width());
    EXPECT_GE(place.width(), label->fontMetrics().horizontalAdvance(label->text()));
}

TEST_F(FormTest, ControlsSitAtTheirPlacesWithTheirTextsAndFonts) {
    // The designed places and fonts. The labels sized to their text (versionLabel to
    // lastPostingLabel) may grow to the left, as far as the installed stand-in font needs.
    struct Expected {
        QWidget* widget;
        QRect place;
        bool sizedToText;
        QString text;
        QString family;
        int pixelSize;
        bool bold;
    };
    // Only the three middle labels are sized to their text. The clock label and close button must
    // keep their exact rectangles.
    const Expected table[] = {
        {form.clockLabel, QRect(85, 8, 201, 22), false, QStringLiteral("01/01/2008"),
         QStringLiteral("Times New Roman"), 19, true},
        {form.versionLabel, QRect(144, 43, 76, 13), true, QStringLiteral("version: 8.22.08"),
         QStringLiteral("MS Sans Serif"), 11, false},
        {form.lastPostingCaption, QRect(74, 83, 134, 13), true,
         QStringLiteral("Last room charge posted in: "), QStringLiteral("MS Sans Serif"), 11,
         false},
        {form.lastPostingLabel, QRect(219, 82, 75, 16), true, QStringLiteral("22/02/2012"),
         QStringLiteral("MS Sans Serif"), 13, true},
        {form.closeButton, QRect(8, 104, 355, 41), false, kArabicClose,
         QStringLiteral("Times New Roman"), 16, true},
    };
    // Run once before showing and once after, to prove that right-to-left layout does not mirror
    // the fixed positions.
    const auto expectPlaces = [&] {
        for (const Expected& e : table) {
            SCOPED_TRACE(e.widget->objectName().toStdString());
            if (e.sizedToText)
                expectFittedPlace(qobject_cast<QLabel*>(e.widget), e.place);
            else
                EXPECT_EQ(e.widget->geometry(), e.place);
        }
    };
    for (const Expected& e : table) {
        SCOPED_TRACE(e.widget->objectName().toStdString());
        EXPECT_EQ(e.widget->parentWidget(), &form);
        // Each table entry must be a QLabel or a QPushButton; any other widget type would yield a
        // null pointer here.
        const QString text = qobject_cast<QLabel*>(e.widget)
                                 ? qobject_cast<QLabel*>(e.widget)->text()
                                 : qobject_cast<QPushButton*>(e.widget)->text();
        EXPECT_EQ(text, e.text);
        EXPECT_EQ(e.widget->font().families().value(0), e.family);
        EXPECT_EQ(e.widget->font().pixelSize(), e.pixelSize);
        EXPECT_EQ(e.widget->font().bold(), e.bold);
    }
    expectPlaces();
    // Shown under right-to-left, the controls keep their places.
    showAndActivate();
    expectPlaces();

    EXPECT_EQ(form.clockLabel->alignment(), Qt::AlignCenter);
    // The last-posting date is drawn in red through the label's palette.
    EXPECT_EQ(form.lastPostingLabel->palette().color(QPalette::WindowText), QColor(Qt::red));

    const QIcon icon = form.closeButton->icon();
    ASSERT_FALSE(icon.isNull());
    EXPECT_EQ(form.closeButton->iconSize(), QSize(32, 32));
    EXPECT_EQ(icon.pixmap(32, 32).size(), QSize(32, 32));
    EXPECT_FALSE(form.closeButton->isEnabled());
}

// Hidden actions are left out and separators read as "-", so the list shows the menu as a user
// sees it.
TEST_F(FormTest, MenuOffersItsItemsInOrderAndExitOnlyAsAShortcut) {
    EXPECT_EQ(form.popupMenu->layoutDirection(), Qt::RightToLeft);
    QStringList items;
    for (QAction* a : form.popupMenu->actions()) {
        if (!a->isVisible()) continue;
        items << (a->isSeparator() ? QStringLiteral("-") : a->text());
    }
    // The night auditor's entries come after the window's own, in the source language here.
    EXPECT_EQ(items,
              (QStringList{QStringLiteral("تصغير"), QStringLiteral("-"), QStringLiteral("تكبير"),
                           QStringLiteral("Comp Name"), QStringLiteral("-"),
                           QStringLiteral("Tonight's charges"), QStringLiteral("Posting report")}));
    EXPECT_EQ(form.computerNameAction->shortcut(), QKeySequence(QStringLiteral("Ctrl+Alt+N")));
    EXPECT_EQ(form.exitAction->shortcut(), QKeySequence(QStringLiteral("Ctrl+Alt+S")));
    EXPECT_EQ(form.exitAction->text(), QStringLiteral("Exit"));
    // Exit lives on the window, not in the menu, so Ctrl+Alt+S works without opening the menu.
    EXPECT_FALSE(form.popupMenu->actions().contains(form.exitAction));
    EXPECT_TRUE(form.actions().contains(form.exitAction));

    showAndActivate();
    // A right-click on a label reaches the window and opens the menu there.
    const QPoint at = form.lastPostingCaption->rect().center();
    // The event goes to the label, not the window. The label leaves it unhandled, so it propagates
    // up to the window, which opens the menu.
    QContextMenuEvent click(QContextMenuEvent::Mouse, at, form.lastPostingCaption->mapToGlobal(at));
    QApplication::sendEvent(form.lastPostingCaption, &click);
    EXPECT_TRUE(form.popupMenu->isVisible());
    form.popupMenu->hide();

    // Minimise and enlarge do nothing.
    const QRect before = form.geometry();
    form.minimizeAction->trigger();
    form.restoreAction->trigger();
    QCoreApplication::processEvents();
    EXPECT_EQ(form.geometry(), before);
    EXPECT_EQ(form.windowState(), Qt::WindowNoState);
    EXPECT_TRUE(form.isVisible());
}

// With empty tables, the date shown is the date encoding's day zero, 30/12/1899. The Info fields
// stay empty, the computer name still comes from the host, and no error box appears.
TEST_F(FormTest, ActivationOnEmptyTablesShowsDayZeroAndLeavesHotelFieldsEmpty) {
    showAndActivate();
    EXPECT_EQ(form.lastPostingLabel->text(), QStringLiteral("30/12/1899"));
    EXPECT_EQ(form.computerName, QString::fromStdString(test::hostNameOfThisProcess()));
    EXPECT_TRUE(form.pc1.isEmpty());
    EXPECT_TRUE(form.pc2.isEmpty());
    EXPECT_TRUE(form.pc3.isEmpty());
    EXPECT_TRUE(form.hotelHeader.isEmpty());
    EXPECT_TRUE(test::PostingInternals::session(form.posting()).lookups.isActive());
    EXPECT_TRUE(openMessageBoxes().isEmpty());
}

TEST_F(FormTest, ActivationReadsTheLatestPostingDateAndUpperCasesLatinLettersOnly) {
    // Three posting markers and one Info row. PC3 is NULL and must come back as an empty string.
    db.exec(
        "INSERT INTO DailyRate (XDate, XTime) VALUES ('2023-03-13', '14:00:00'),"
        " ('2023-03-14', '14:00:01'), ('2022-12-31', '14:00:00');"
        "INSERT INTO Info (TopHeader, PC1, PC2, PC3) VALUES"
        " (CONCAT('grand ', X'E9', ' hotel ', X'DDE4CFDE'), 'pc-one', 'Pc2', NULL)");
    showAndActivate();
    // 14 March 2023 is the newest of the three dates. Only Latin letters are upper-cased: "pc-one"
    // becomes "PC-ONE", while the non-Latin letters of the header keep their form.
    EXPECT_EQ(form.lastPostingLabel->text(), QStringLiteral("14/03/2023"));
    EXPECT_EQ(form.hotelHeader, QStringLiteral("GRAND é HOTEL فندق"));
    EXPECT_EQ(form.pc1, QStringLiteral("PC-ONE"));
    EXPECT_EQ(form.pc2, QStringLiteral("PC2"));
    EXPECT_EQ(form.pc3, QString());

    // Later activations do not repeat the step; a click on the version refreshes the date.
    db.exec("INSERT INTO DailyRate (XDate, XTime) VALUES ('2023-03-20', '14:00:00')");
    // Another window takes activation and gives it back. The form does not re-read, so the 20
    // March row added above is not shown yet.
    QWidget other;
    other.show();
    other.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&other));
    form.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&form));
    EXPECT_EQ(form.lastPostingLabel->text(), QStringLiteral("14/03/2023"));

    // On the 20th, with a marker of a later date (a workstation whose clock was wrong) passed
    // over: the newest date not after today.
    db.exec("INSERT INTO DailyRate (XDate, XTime) VALUES ('2023-04-02', '14:00:00')");
    // With the clock on 20 March, the 2 April row lies in the future and is passed over. The
    // version click then shows 20/03/2023.
    clock.set(2023, 3, 20, 10, 30, 0);
    QTest::mouseClick(form.versionLabel, Qt::LeftButton);
    EXPECT_EQ(form.lastPostingLabel->text(), QStringLiteral("20/03/2023"));
}

// Dropping Info makes activation fail partway through. qWaitFor is needed because the box appears
// only once the activation event has been handled.
TEST_F(FormTest, FailingStepsAreShownInOneErrorBoxAndTheWindowGoesOn) {
    db.exec("DROP TABLE Info");
    form.show();
    form.activateWindow();
    ASSERT_TRUE(QTest::qWaitFor([] { return !openMessageBoxes().isEmpty(); }));
    // What came before the failing statement stays.
    EXPECT_EQ(form.computerName, QString::fromStdString(test::hostNameOfThisProcess()));
    EXPECT_EQ(form.lastPostingLabel->text(), QStringLiteral("30/12/1899"));
    EXPECT_TRUE(form.isVisible());

    QList<QMessageBox*> boxes = openMessageBoxes();
    ASSERT_EQ(boxes.size(), 1);
    QPointer<QMessageBox> box = boxes.front();
    EXPECT_EQ(box->windowTitle(), QStringLiteral("Wadrin Rate"));
    EXPECT_EQ(box->icon(), QMessageBox::Critical);
    EXPECT_TRUE(box->text().contains(QStringLiteral("doesn't exist"))) << box->text().toStdString();
    EXPECT_TRUE(box->text().endsWith(QLatin1Char('.')));
    // The box is not modal, so the window's event loop and ticks keep running under it.
    EXPECT_EQ(QApplication::activeModalWidget(), nullptr);  // the event loop goes on

    // A later error replaces the text of the open box instead of adding a second one.
    db.exec("DROP TABLE DailyRate");
    // The click re-reads the date from the now-missing DailyRate table. The error text goes into
    // the box already open, and the label keeps its earlier day-zero text.
    QTest::mouseClick(form.versionLabel, Qt::LeftButton);
    boxes = openMessageBoxes();
    ASSERT_EQ(boxes.size(), 1);
    EXPECT_EQ(boxes.front(), box.data());
    EXPECT_TRUE(box->text().toLower().contains(QStringLiteral("dailyrate")))
        << box->text().toStdString();
    EXPECT_EQ(form.lastPostingLabel->text(), QStringLiteral("30/12/1899"));
}

TEST_F(FormTest, TicksRunTheTriggerAndAFailingTickKeepsTheTimerGoing) {
    showAndActivate();
    // A 1 ms interval makes the real timer tick quickly. Reaching "10:30:00" also shows that the
    // trigger has taken up the clock's day.
    form.clockTimer.setInterval(1);
    form.clockTimer.start();
    EXPECT_TRUE(
        QTest::qWaitFor([&] { return form.clockLabel->text() == QStringLiteral("10:30:00"); }));
    EXPECT_EQ(test::PostingInternals::trigger(form.posting()).currentDate,
              datetime::encodeDate(2023, 3, 14));

    // In the first minute of the hour the tick reads the last-posting date, and fails here.
    db.exec("DROP TABLE DailyRate");
    // 11:00:05 lies within the first minute of the hour, when the tick reads the last-posting
    // date. That read fails because DailyRate is gone.
    clock.set(2023, 3, 14, 11, 0, 5);
    EXPECT_TRUE(QTest::qWaitFor([] { return !openMessageBoxes().isEmpty(); }));
    // The ticks go on with the error shown: a later time reaches the clock.
    clock.set(2023, 3, 14, 11, 1, 0);
    // Seeing 11:01:00 proves the timer survived the failed tick. It is stopped afterwards so no
    // tick runs during teardown.
    EXPECT_TRUE(QTest::qWaitFor([&] {
        return form.clockLabel->text() == QStringLiteral("11:01:00");
    })) << form.clockLabel->text().toStdString();
    form.clockTimer.stop();
}

TEST_F(FormTest, AltF4IsDiscardedWhileTheWindowItselfHasTheFocus) {
    struct KeyCase {
        int key;
        Qt::KeyboardModifiers shift;
        int expected;
    };
    // Calls keyDown directly. Alt+F4, alone or with Control or Shift added, is set to 0. F4
    // without Alt, or any other key, is left unchanged.
    const KeyCase cases[] = {
        {Qt::Key_F4, Qt::AltModifier, 0},
        {Qt::Key_F4, Qt::ControlModifier | Qt::AltModifier, 0},
        {Qt::Key_F4, Qt::ShiftModifier | Qt::AltModifier, 0},
        {Qt::Key_F4, Qt::NoModifier, Qt::Key_F4},
        {Qt::Key_F4, Qt::ControlModifier, Qt::Key_F4},
        {Qt::Key_F3, Qt::AltModifier, Qt::Key_F3},
        {Qt::Key_Escape, Qt::NoModifier, Qt::Key_Escape},
    };
    for (const KeyCase& c : cases) {
        int key = c.key;
        form.keyDown(key, c.shift);
        EXPECT_EQ(key, c.expected) << c.key << " " << c.shift.toInt();
    }

    showAndActivate();
    for (Qt::KeyboardModifiers shift :
         {Qt::KeyboardModifiers(Qt::AltModifier), Qt::ControlModifier | Qt::AltModifier}) {
        QTest::keyClick(&form, Qt::Key_F4, shift);
        EXPECT_TRUE(form.isVisible());
    }
    // Still so once the close button is enabled, as long as it does not hold the focus.
    form.enableCloseButton();
    // Enabling the close button changes nothing while the window itself still has the focus.
    QTest::keyClick(&form, Qt::Key_F4, Qt::AltModifier);
    EXPECT_TRUE(form.isVisible());
}

TEST_F(FormTest, AltF4FromTheFocusedCloseButtonHidesTheWindow) {
    showAndActivate();
    form.enableCloseButton();
    form.closeButton->setFocus();
    ASSERT_EQ(QApplication::focusWidget(), form.closeButton);
    // With the focus on the close button, Alt+F4 is not discarded; the resulting close request
    // hides the window.
    QTest::keyClick(form.closeButton, Qt::Key_F4, Qt::AltModifier);
    EXPECT_FALSE(form.isVisible());
}

TEST_F(FormTest, EscPressesTheCloseButtonOnlyOnceItIsEnabled) {
    showAndActivate();
    // Before the close button is enabled, Esc has no effect.
    QTest::keyClick(&form, Qt::Key_Escape);
    EXPECT_TRUE(form.isVisible());

    // Opens a trivial query on this statement object so that closing it can be observed.
    Statement& q16 = test::PostingInternals::session(form.posting()).ledgerWriter;
    q16.close();
    q16.clearText();
    q16.addLine(QStringLiteral("Select 1 as One"));
    q16.open();
    ASSERT_TRUE(q16.isActive());

    // Once the button is enabled, Esc presses it. The window hides and the click handler closes
    // the statement object.
    form.enableCloseButton();
    QTest::keyClick(&form, Qt::Key_Escape);
    EXPECT_FALSE(form.isVisible());
    EXPECT_FALSE(q16.isActive());  // closeButtonClicked closes its statement object first
}

TEST_F(FormTest, EveryCloseRequestHidesTheWindowAndNeverEndsTheProgram) {
    QSignalSpy lastWindowClosed(qApp, &QGuiApplication::lastWindowClosed);
    // Five ways of asking to close: direct close(), the window system, a raw close event, and a
    // mouse click or Space on the enabled close button. close() returns false because the close
    // event is ignored.
    const std::pair<const char*, std::function<void()>> requests[] = {
        {"close()", [&] { EXPECT_FALSE(form.close()); }},
        {"window system", [&] { form.windowHandle()->close(); }},
        {"close event",
         [&] {
             QCloseEvent e;
             QApplication::sendEvent(&form, &e);
             EXPECT_FALSE(e.isAccepted());
         }},
        {"B1 click",
         [&] {
             form.enableCloseButton();
             QTest::mouseClick(form.closeButton, Qt::LeftButton);
         }},
        {"B1 Space",
         [&] {
             form.enableCloseButton();
             form.closeButton->setFocus();
             QTest::keyClick(form.closeButton, Qt::Key_Space);
         }},
    };
    for (const auto& [name, request] : requests) {
        SCOPED_TRACE(name);
        // Each request starts from a shown, active window, since the one before has hidden it.
        showAndActivate();
        request();
        QCoreApplication::processEvents();
        EXPECT_FALSE(form.isVisible());
    }
    // lastWindowClosed is never emitted, so QApplication's quit-on-last-window-closed cannot end
    // the program.
    EXPECT_EQ(lastWindowClosed.count(), 0);
}

TEST_F(FormTest, CtrlAltNShowsTheComputerNameReadAtActivation) {
    showAndActivate();
    QTest::keyClick(&form, Qt::Key_N, Qt::ControlModifier | Qt::AltModifier);
    // Shown without a nested event loop: the shortcut has returned with the box open.
    QList<QMessageBox*> boxes = openMessageBoxes();
    ASSERT_EQ(boxes.size(), 1);
    QPointer<QMessageBox> box = boxes.front();
    // The box is shown non-modally with a single button and no icon. The shortcut returns while
    // the box is still open.
    EXPECT_EQ(QApplication::activeModalWidget(), nullptr);
    EXPECT_EQ(box->text(), QString::fromStdString(test::hostNameOfThisProcess()));
    EXPECT_EQ(box->windowTitle(), QStringLiteral("Wadrin Rate"));
    EXPECT_EQ(box->icon(), QMessageBox::NoIcon);
    EXPECT_EQ(box->buttons().size(), 1);
    EXPECT_TRUE(form.isVisible());

    // The menu item does the same, and shows the name as it was read at activation, in the box
    // that is open.
    form.computerName = QStringLiteral("FRONT-DESK-2");
    // The action shows the current value of computerName. Assigning the field therefore changes
    // the text, and the open box is reused rather than a second one being added.
    form.computerNameAction->trigger();
    boxes = openMessageBoxes();
    ASSERT_EQ(boxes.size(), 1);
    EXPECT_EQ(boxes.front(), box.data());
    EXPECT_EQ(box->text(), QStringLiteral("FRONT-DESK-2"));
}

TEST_F(FormTest, CtrlAltSEndsTheEventLoopWithoutAskingOrTracing) {
    showAndActivate();
    bool stuck = false;
    QTimer watchdog;  // ends a loop that the shortcut failed to end, so the test can report it
    watchdog.setSingleShot(true);
    QObject::connect(&watchdog, &QTimer::timeout, [&] {
        stuck = true;
        QCoreApplication::exit(1);
    });
    watchdog.start(20000);
    // The key is sent from a zero-delay single shot, so it arrives inside exec below. The watchdog
    // exits with 1 after 20 seconds, so a loop the key failed to end shows up as a failure instead
    // of a hang.
    QTimer::singleShot(0, &form, [&] {
        QTest::keyClick(&form, Qt::Key_S, Qt::ControlModifier | Qt::AltModifier);
    });
    const int rc = QApplication::exec();
    watchdog.stop();
    EXPECT_FALSE(stuck);
    // Exit code 0 and a window still visible mean the loop was ended directly, without a close
    // request. The empty Traceop table shows nothing was traced.
    EXPECT_EQ(rc, 0);
    EXPECT_TRUE(form.isVisible());  // the close query was not consulted
    EXPECT_EQ(db.count("Traceop"), 0);
}

TEST_F(FormTest, PostingViewDrivesTheWindow) {
    // While posting, the background turns green (0,128,0); afterwards it returns to the
    // application's button colour.
    form.setPostingColour(true);
    EXPECT_EQ(form.palette().color(QPalette::Window), QColor(0, 128, 0));
    form.setPostingColour(false);
    EXPECT_EQ(form.palette().color(QPalette::Window),
              QApplication::palette().color(QPalette::Button));

    // The busy cursor is set on the close button too. On reset, the button's own cursor is unset,
    // so it follows the window's arrow again.
    form.setBusyCursor(true);
    EXPECT_EQ(form.cursor().shape(), Qt::WaitCursor);
    EXPECT_EQ(form.closeButton->cursor().shape(), Qt::WaitCursor);
    form.setBusyCursor(false);
    EXPECT_EQ(form.cursor().shape(), Qt::ArrowCursor);
    EXPECT_FALSE(form.closeButton->testAttribute(Qt::WA_SetCursor));

    form.setTimerEnabled(true);
    EXPECT_TRUE(form.clockTimer.isActive());
    form.setTimerEnabled(false);
    EXPECT_FALSE(form.clockTimer.isActive());

    form.showClock(QStringLiteral("14:00:00"));
    EXPECT_EQ(form.clockLabel->text(), QStringLiteral("14:00:00"));
    form.showLastPostingDate(datetime::encodeDate(2023, 3, 14), QStringLiteral("14/03/2023"));
    EXPECT_EQ(form.lastPostingLabel->text(), QStringLiteral("14/03/2023"));
    // A longer date (another short date format) widens the label leftwards, uncut, and keeps
    // its right edge.
    form.showLastPostingDate(datetime::encodeDate(2023, 3, 14),
                             QStringLiteral("Tuesday, 14 March 2023"));
    // The longer text widens the label to the left. Its right edge stays at 293 and its width
    // grows past 75.
    EXPECT_EQ(form.lastPostingLabel->text(), QStringLiteral("Tuesday, 14 March 2023"));
    expectFittedPlace(form.lastPostingLabel, QRect(219, 82, 75, 16));
    EXPECT_GT(form.lastPostingLabel->width(), 75);

    form.enableCloseButton();
    EXPECT_TRUE(form.closeButton->isEnabled());

    // processPendingEvents runs the queued zero-delay single shot before returning.
    bool handled = false;
    QTimer::singleShot(0, &form, [&] { handled = true; });
    form.processPendingEvents();
    EXPECT_TRUE(handled);
}

}  // namespace
}  // namespace wadrin
