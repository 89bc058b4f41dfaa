// The boxes of the window never hold the posting up: none waits for its answer inside a run, and
// an error box neither takes the keyboard nor comes back on every tick.
#include <gtest/gtest.h>

#include <QApplication>
#include <QMessageBox>
#include <QPointer>
#include <QTest>
#include <QTimer>

#include "posting/PostingSystem.h"
#include "support/FakeClock.h"
#include "support/MessageBoxes.h"
#include "support/PostingInternals.h"
#include "support/TestDatabase.h"
#include "support/TestMain.h"
#include "support/ThreeRoomHotel.h"
#include "ui/ErrorBox.h"
#include "ui/PosterWindow.h"

namespace wadrin {
namespace {

using test::openMessageBoxes;

class BoxesWhilePosting : public ::testing::Test {
  protected:
    BoxesWhilePosting() {
        test::useDatabase(form.posting(), db);
        form.clockTimer.stop();
        form.show();
        form.activateWindow();
    }
    ~BoxesWhilePosting() override {
        for (QMessageBox* box : openMessageBoxes()) box->close();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }

    test::ScratchDatabase db{test::currentTestName()};
    test::FixedClock clock{datetime::encodeDate(2023, 3, 14) + datetime::encodeTime(14, 0, 0)};
    PostingSystem posting{clock};
    PosterWindow form{posting};
};

TEST_F(BoxesWhilePosting, CompNamePressedInARunsPauseLeavesTheRunToCommit) {
    db.exec(test::kThreeRoomHotel);
    ASSERT_TRUE(QTest::qWaitForWindowActive(&form));

    // Pressed as the run starts: handled in the run's first pause, inside its transaction.
    bool pressedInTransaction = false;
    QTimer::singleShot(0, &form, [&] {
        QTest::keyClick(&form, Qt::Key_N, Qt::ControlModifier | Qt::AltModifier);
        pressedInTransaction = test::PostingInternals::connection(form.posting()).inTransaction();
    });
    // A box that waited for its answer would hold the run here; this answers it after a while,
    // so that the test reports the fault instead of hanging.
    bool waitedForAnswer = false;
    QTimer rescue;
    rescue.setSingleShot(true);
    QObject::connect(&rescue, &QTimer::timeout, [&] {
        if (QWidget* modal = QApplication::activeModalWidget()) {
            waitedForAnswer = true;
            modal->close();
        }
    });
    rescue.start(5000);

    form.tick();
    EXPECT_TRUE(pressedInTransaction);
    EXPECT_FALSE(waitedForAnswer);
    EXPECT_EQ(db.count("DailyRate"), 1);
    EXPECT_EQ(db.count("NewDaily"), 2);
    EXPECT_EQ(openMessageBoxes().size(), 1);  // the name stays shown after the run
}

TEST_F(BoxesWhilePosting, AnErrorBoxLeavesTheKeyboardAndIsNotShownAgainWithinAMinute) {
    ASSERT_TRUE(QTest::qWaitForWindowActive(&form));
    const QString error = QStringLiteral("Lost connection to server during query");
    showErrorBox(error);
    QList<QMessageBox*> boxes = openMessageBoxes();
    ASSERT_EQ(boxes.size(), 1);
    QPointer<QMessageBox> box = boxes.front();
    // The window system leaves the keyboard where it is for such a box; the offscreen platform
    // of the tests activates every window it shows, so the attribute is what can be seen here.
    EXPECT_TRUE(box->testAttribute(Qt::WA_ShowWithoutActivating));

    // Again while it is open: the same box, not shown anew.
    form.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&form));
    showErrorBox(error);
    EXPECT_EQ(openMessageBoxes(), QList<QMessageBox*>{box.data()});
    QCoreApplication::processEvents();
    EXPECT_EQ(QApplication::activeWindow(), &form);

    // Closed, the same error does not bring it back within the minute; another error does.
    box->close();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    testing::internal::CaptureStderr();
    showErrorBox(error);
    EXPECT_TRUE(openMessageBoxes().isEmpty());
    // Standard error, and with it the system log, still gets every occurrence.
    EXPECT_EQ(testing::internal::GetCapturedStderr(),
              "Wadrin Rate: Lost connection to server during query.\n");
    showErrorBox(QStringLiteral("Table 'hotel.Info' doesn't exist"));
    ASSERT_EQ(openMessageBoxes().size(), 1);
    EXPECT_EQ(openMessageBoxes().front()->text(),
              QStringLiteral("Table 'hotel.Info' doesn't exist."));
}

}  // namespace
}  // namespace wadrin

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return wadrin::test::exitCodeForCtest(RUN_ALL_TESTS());
}
