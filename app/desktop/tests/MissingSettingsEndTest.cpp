// Without a settings file the program says so and ends, and what it shows on the way can be read:
// the message waits for its OK, and the end waits until the error box of the start-up row (on a
// connection that nothing configured) is confirmed. No tick runs meanwhile.
#include <gtest/gtest.h>

#include <QApplication>
#include <QMessageBox>
#include <QTemporaryDir>
#include <QTimer>

#include "app/desktop/WindowStartUp.h"
#include "app/startup/StartUp.h"
#include "support/ClosedPort.h"
#include "support/FakeClock.h"
#include "support/PostingInternals.h"
#include "support/TemporaryHome.h"
#include "ui/ErrorBox.h"
#include "ui/PosterWindow.h"

namespace wadrin {
namespace {

const auto* const kHome = ::testing::AddGlobalTestEnvironment(new test::TemporaryHomeEnvironment);

QMessageBox* visibleBox(QMessageBox::Icon icon) {
    for (QWidget* w : QApplication::topLevelWidgets()) {
        auto* box = qobject_cast<QMessageBox*>(w);
        if (box && box->isVisible() && box->icon() == icon) return box;
    }
    return nullptr;
}

TEST(MissingSettingsEnd, WaitsForTheStartUpErrorToBeConfirmedAndTicksNoMore) {
    QTemporaryDir folder;
    test::FixedClock clock(datetime::encodeDate(2023, 3, 14) + datetime::encodeTime(9, 0, 0));
    PostingSystem posting(clock);
    PosterWindow form(posting);
    // The stored settings lead to a port on this machine that nobody listens on.
    const test::ClosedPort closed;
    ConnectionSettings settings = test::PostingInternals::connection(form.posting()).settings();
    settings.server = QStringLiteral("127.0.0.1");
    settings.port = closed.port();
    test::PostingInternals::connection(form.posting()).configure(settings);

    // The message is modal: it waits for its OK before start-up goes on. The user reads it for
    // more than a second.
    QStringList confirmed;
    QTimer confirm;
    QObject::connect(&confirm, &QTimer::timeout, [&] {
        if (auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget())) {
            confirmed << box->text();
            box->accept();
        }
    });
    confirm.start(1500);
    WindowStartUp startUpView(form);
    StartUp startUp(posting, startUpView, folder.filePath(QStringLiteral("wadrinIP.txt")));
    ::testing::internal::CaptureStderr();
    guarded([&] { startUp.run(); });
    const std::string err = ::testing::internal::GetCapturedStderr();
    confirm.stop();
    EXPECT_EQ(confirmed, QStringList{QStringLiteral("wadrinIP File does not exist")});
    EXPECT_NE(err.find("Wadrin Rate: Can't connect"), std::string::npos) << err;

    // The loop runs on while the error box is open; a user confirms it a while later.
    form.show();
    bool openWhileLoopRuns = false;
    bool timerRunning = true;
    QTimer user;
    user.setSingleShot(true);
    QObject::connect(&user, &QTimer::timeout, [&] {
        timerRunning = form.clockTimer.isActive();
        if (QMessageBox* box = visibleBox(QMessageBox::Critical)) {
            openWhileLoopRuns = true;
            box->accept();
        }
    });
    user.start(1500);
    QTimer guard;
    guard.setSingleShot(true);
    QObject::connect(&guard, &QTimer::timeout, [] { QCoreApplication::exit(1); });
    guard.start(20000);

    EXPECT_EQ(QCoreApplication::exec(), 0);
    EXPECT_TRUE(openWhileLoopRuns);
    EXPECT_FALSE(timerRunning);
    // No tick showed the time, although seconds went by with the message and the error box.
    EXPECT_EQ(form.clockLabel->text(), QStringLiteral("01/01/2008"));
}

}  // namespace
}  // namespace wadrin
