// Start-up without a settings file, in-process: the plain message box is modal, so a timer
// confirms it as a user would.
#include <gtest/gtest.h>

#include <QApplication>
#include <QDir>
#include <QMessageBox>
#include <QTemporaryDir>
#include <QTimer>
#include <cstdlib>
#include <memory>

#include "app/desktop/WindowStartUp.h"
#include "app/startup/StartUp.h"
#include "support/ClosedPort.h"
#include "support/ErrorBoxLines.h"
#include "support/FakeClock.h"
#include "support/PostingInternals.h"
#include "support/TemporaryHome.h"
#include "ui/ErrorBox.h"
#include "ui/PosterWindow.h"

namespace wadrin {
namespace {

const auto* const kHome = ::testing::AddGlobalTestEnvironment(new test::TemporaryHomeEnvironment);

TEST(MissingSettings, IsShownThenTheFailedStartUpRowThenTheProgramEnds) {
    struct Case {
        const char* name;
        QString path;
    };
    QTemporaryDir folder;
    const std::vector<Case> cases = {
        {"no file", folder.filePath(QStringLiteral("wadrinIP.txt"))},
        {"a folder in its place", folder.path()},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        test::FixedClock clock(datetime::encodeDate(2023, 3, 14));
        PostingSystem posting(clock);
        PosterWindow form(posting);
        auto& settings = test::PostingInternals::connection(form.posting()).settings();
        settings.server = QStringLiteral("127.0.0.1");
        // Where the stored settings lead when no file configures the connection: a port that
        // nobody listens on, so the start-up row cannot be written.
        const test::ClosedPort closed;
        settings.port = closed.port();

        QStringList shown;
        QTimer confirm;
        QObject::connect(&confirm, &QTimer::timeout, [&] {
            if (auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget())) {
                shown << box->text();
                box->accept();
            }
        });
        confirm.start(10);
        ::testing::internal::CaptureStderr();
        WindowStartUp startUpView(form);
        StartUp startUp(posting, startUpView, c.path);
        guarded([&] { startUp.run(); });
        const std::string err = test::errorBoxLines(::testing::internal::GetCapturedStderr());
        confirm.stop();

        EXPECT_EQ(shown, QStringList{QStringLiteral("wadrinIP File does not exist")});
        EXPECT_EQ(err.rfind("Wadrin Rate: Can't connect", 0), 0u) << err;
        EXPECT_EQ(std::count(err.begin(), err.end(), '\n'), 1) << err;

        // The end request takes effect once the loop runs and the error box is confirmed, with
        // the window shown as the program shows it; a guard ends a loop that would run on.
        form.show();
        QTimer confirmError;
        QObject::connect(&confirmError, &QTimer::timeout, [] {
            for (QWidget* w : QApplication::topLevelWidgets())
                if (auto* box = qobject_cast<QMessageBox*>(w); box && box->isVisible())
                    box->accept();
        });
        confirmError.start(10);
        QTimer guard;
        guard.setSingleShot(true);
        QObject::connect(&guard, &QTimer::timeout, [] { QCoreApplication::exit(1); });
        guard.start(10000);
        EXPECT_EQ(QCoreApplication::exec(), 0);
        for (QWidget* w : QApplication::topLevelWidgets())
            if (qobject_cast<QMessageBox*>(w)) w->close();
    }
}

}  // namespace
}  // namespace wadrin
