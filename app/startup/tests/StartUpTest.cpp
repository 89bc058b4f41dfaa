/*
 * Runs the start-up step against a live test server and checks what the user sees and what the
 * database holds. A good file opens the connection and writes one trace row. A missing file shows
 * a message box and ends the program once the event loop runs. A bad port, a wrong password or a
 * closed port are reported on stderr, with the window title and the connection left as far as
 * start-up got. Each test gets a fresh posting system and window on a fixed clock, the stored
 * password written to the user's settings file, and no connection file in the home folder.
 */
#include <gtest/gtest.h>

#include <QApplication>
#include <QDir>
#include <QFile>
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
#include "support/TestDatabase.h"
#include "support/TraceBytes.h"
#include "ui/ErrorBox.h"
#include "ui/PosterWindow.h"

namespace wadrin {
namespace {

using test::errorBoxLines;
using test::FixedClock;
using test::ScratchDatabase;
using test::TestServer;

const auto* const kHome = ::testing::AddGlobalTestEnvironment(new test::TemporaryHomeEnvironment);

void writeFile(const QString& path, const QByteArray& bytes) {
    QDir().mkpath(QFileInfo(path).path());
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate) || f.write(bytes) != bytes.size())
        throw std::runtime_error("cannot write " + path.toStdString());
}

QString homeFile(const QString& name) {
    return QDir::homePath() + u'/' + name;
}

class StartUpTest : public ::testing::Test {
  protected:
    void SetUp() override {
        // This time reappears in the trace row as XDate 2023-03-14 and XTime 09:30:15.250.
        clock_.set(2023, 3, 14, 9, 30, 15, 250);
        setPassword(server().password);
        // Removed so the missing-file test finds none; the other tests write their own.
        QFile::remove(homeFile(QStringLiteral("wadrinIP.txt")));
        posting_ = std::make_unique<PostingSystem>(clock_);
        form_ = std::make_unique<PosterWindow>(*posting_);
    }
    void TearDown() override {
        // The window was built on the posting system, so it is released first; message boxes left
        // open are then closed so they do not reach the next test.
        form_.reset();
        posting_.reset();
        for (QWidget* w : QApplication::topLevelWidgets())
            if (qobject_cast<QMessageBox*>(w)) w->close();
    }

    static const TestServer& server() { return TestServer::get(); }

    // Start-up takes the [Database] Password written here as the stored password.
    static void setPassword(const std::string& password) {
        writeFile(homeFile(QStringLiteral(".config/Wadrin/WadrinRate.conf")),
                  QByteArray("[Database]\nPassword=") + password.c_str() + "\n");
    }
    static void writeSettings(const std::string& server, const std::string& user,
                              const std::string& database, const std::string& port) {
        const std::string text =
            server + "\r\n" + user + "\r\n\r\n\r\n\r\n\r\n" + database + "\r\n" + port + "\r\n";
        writeFile(homeFile(QStringLiteral("wadrinIP.txt")), QByteArray::fromStdString(text));
    }

    // Runs run inside the error guard, as the program does; gives what reached stderr.
    std::string formCreate() {
        ::testing::internal::CaptureStderr();
        WindowStartUp view(*form_);
        StartUp startUp(*posting_, view);
        guarded([&] { startUp.run(); });
        return ::testing::internal::GetCapturedStderr();
    }

    ConnectionSettings& connection() {
        return test::PostingInternals::connection(*posting_).settings();
    }

    FixedClock clock_;
    std::unique_ptr<PostingSystem> posting_;
    std::unique_ptr<PosterWindow> form_;
};

TEST_F(StartUpTest, OpensTheConnectionAndWritesOneStartUpRow) {
    ScratchDatabase db(test::currentTestName());
    writeSettings(server().host, server().user, db.name(), std::to_string(server().port));

    // An empty result means no error box text reached stderr.
    EXPECT_EQ(errorBoxLines(formCreate()), "");

    EXPECT_EQ(form_->connectionServer(), QString::fromStdString(server().host));
    EXPECT_EQ(form_->connectionUser(), QString::fromStdString(server().user));
    EXPECT_EQ(form_->windowTitle(), QString::fromStdString(server().user + "@" + server().host));
    EXPECT_TRUE(test::PostingInternals::connection(*posting_).isOpen());
    EXPECT_EQ(connection().database, QString::fromStdString(db.name()));
    EXPECT_EQ(connection().port, server().port);

    const auto rows = db.rows(
        "SELECT Operator, XDate, XTime, HEX(Operation), HEX(Details), PC, RoomNo, PF FROM Traceop");
    ASSERT_EQ(rows.size(), 1u);
    // Operator "Auto", the clock's date and time, the start-up action and detail, an empty PC,
    // room "000" and PF "0".
    const test::Row expected = {
        "Auto", "2023-03-14", "09:30:15.250", test::kStartUpActionHex, test::kStartUpDetailHex, "",
        "000",  "0"};
    EXPECT_EQ(rows[0], expected);
}

TEST_F(StartUpTest, MissingFileIsReportedAndEndsTheProgramOnceTheLoopRuns) {
    ScratchDatabase db(test::currentTestName());
    // What the connection holds before start-up: the stored server, user and database, and no
    // password; start-up supplies the stored password from the setting.
    test::useDatabase(*posting_, db);
    // Cleared so that the row counted below can only be written if start-up supplied the stored
    // password.
    connection().password.clear();

    QString shown;
    QTimer confirm;
    QObject::connect(&confirm, &QTimer::timeout, [&] {
        if (auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget())) {
            shown = box->text();
            box->accept();
        }
    });
    // Polls every 10 ms for the modal box, keeps its text and accepts it; without this the box
    // would block formCreate().
    confirm.start(10);
    EXPECT_EQ(errorBoxLines(formCreate()), "");
    confirm.stop();

    EXPECT_EQ(shown, QStringLiteral("wadrinIP File does not exist"));
    // The start-up row is still written, on the connection's stored settings.
    EXPECT_EQ(db.count("Traceop"), 1);

    // The end request waits for the event loop; a guard ends a loop that would otherwise run on.
    QTimer guard;
    guard.setSingleShot(true);
    QObject::connect(&guard, &QTimer::timeout, [] { QCoreApplication::exit(1); });
    guard.start(60000);
    // 0 means the end request queued by the report ran; after 60 s the guard exits with 1, so the
    // check fails instead of hanging.
    EXPECT_EQ(QCoreApplication::exec(), 0);
}

TEST_F(StartUpTest, BadPortIsReportedAndLeavesTheRestConfigured) {
    ScratchDatabase db(test::currentTestName());
    writeSettings(server().host, server().user, db.name(), " 33o6 ");

    const std::string err = formCreate();

    EXPECT_NE(err.find("'33o6' is not a valid integer value."), std::string::npos) << err;
    EXPECT_EQ(form_->windowTitle(), QString::fromStdString(server().user + "@" + server().host));
    EXPECT_EQ(connection().server, QString::fromStdString(server().host));
    EXPECT_EQ(connection().userName, QString::fromStdString(server().user));
    EXPECT_EQ(connection().password, QString::fromStdString(server().password));
    EXPECT_EQ(connection().database, QString::fromStdString(db.name()));
    // The connection keeps the port it held before; the lines ahead of the port were still taken,
    // and no connection means no row.
    EXPECT_EQ(connection().port, 3306);
    EXPECT_FALSE(test::PostingInternals::connection(*posting_).isOpen());
    EXPECT_EQ(db.count("Traceop"), 0);
}

TEST_F(StartUpTest, WrongPasswordIsReportedWithoutShowingIt) {
    ScratchDatabase db(test::currentTestName());
    const std::string wrong = server().password + "-not-it";
    setPassword(wrong);
    writeSettings(server().host, server().user, db.name(), std::to_string(server().port));

    const std::string err = formCreate();

    EXPECT_NE(err.find("Access denied"), std::string::npos) << err;
    // The wrong password itself must not reach stderr.
    EXPECT_EQ(err.find(wrong), std::string::npos);
    EXPECT_EQ(form_->windowTitle(), QString::fromStdString(server().user + "@" + server().host));
    EXPECT_FALSE(test::PostingInternals::connection(*posting_).isOpen());
    EXPECT_EQ(db.count("Traceop"), 0);
}

TEST_F(StartUpTest, UnreachableServerIsReported) {
    // A port with nothing listening, so connecting fails; the title still shows the user and
    // address, because they are shown before any connection is tried.
    const test::ClosedPort closed;
    writeSettings("127.0.0.1", server().user, "hotel", std::to_string(closed.port()));

    const std::string err = formCreate();

    EXPECT_NE(err.find("Can't connect"), std::string::npos) << err;
    EXPECT_EQ(form_->windowTitle(), QString::fromStdString(server().user + "@127.0.0.1"));
    EXPECT_FALSE(test::PostingInternals::connection(*posting_).isOpen());
}

}  // namespace
}  // namespace wadrin
