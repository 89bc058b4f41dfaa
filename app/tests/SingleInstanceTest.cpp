/*
 * Tests SingleInstance, which combines a lock file in a given folder with a named local socket.
 * The tests check that one process runs and a later start asks it to come forward through
 * comeForwardRequested, and that a dead process's lock and socket are taken over. They also check
 * that another live process's socket is left untouched, and how comeForward treats minimised and
 * hidden widgets. Each test gets a name unique by process id and serial number, plus its own lock
 * folder, and TearDown removes the socket of that name.
 */
#include <gtest/gtest.h>

#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>
#include <QApplication>
#include <QDir>
#include <QLocalServer>
#include <QLocalSocket>
#include <QLockFile>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QWidget>
#include <cstring>
#include <memory>

#include "app/SingleInstance.h"

namespace wadrin {
namespace {

// One QApplication for the whole process, created on first use, because widgets and local sockets
// need it. argc and argv are static because QApplication keeps referring to them.
QApplication& application() {
    static int argc = 1;
    static char name[] = "app_SingleInstanceTest";
    static char* argv[] = {name, nullptr};
    static QApplication app(argc, argv);
    return app;
}

class SingleInstanceTest : public ::testing::Test {
  protected:
    void SetUp() override {
        application();
        ASSERT_TRUE(lockDir_.isValid());
        static int serial = 0;
        // The process id keeps concurrent test runs apart, and the serial number keeps tests
        // within one run apart.
        name_ = QStringLiteral("wadrin-rate-test-%1-%2").arg(getpid()).arg(serial++);
    }
    void TearDown() override { QLocalServer::removeServer(name_); }

    // On Unix, QLocalServer places a plain server name under QDir::tempPath().
    QString socketPath() const { return QDir::tempPath() + u'/' + name_; }
    QString lockPath() const { return lockDir_.filePath(name_ + QStringLiteral(".lock")); }

    QTemporaryDir lockDir_;
    QString name_;
};

TEST_F(SingleInstanceTest, OnlyOneRunsAndALaterStartBringsItForward) {
    auto first = std::make_unique<SingleInstance>(name_, lockDir_.path());
    ASSERT_TRUE(first->tryToRun());
    QSignalSpy requests(first.get(), &SingleInstance::comeForwardRequested);

    SingleInstance second(name_, lockDir_.path());
    EXPECT_FALSE(second.tryToRun());
    EXPECT_TRUE(second.askRunningToComeForward());
    // wait() runs the event loop so the first instance can accept the request and emit the signal.
    EXPECT_TRUE(requests.wait(5000));
    EXPECT_EQ(requests.count(), 1);

    // Once the first has ended, the next start runs.
    first.reset();
    SingleInstance third(name_, lockDir_.path());
    EXPECT_TRUE(third.tryToRun());
}

TEST_F(SingleInstanceTest, AskingWithNoInstanceRunningReportsFailure) {
    SingleInstance lonely(name_, lockDir_.path());
    EXPECT_FALSE(lonely.askRunningToComeForward());
}

// A process that died holding the lock and its socket leaves both behind; the next start takes
// them over and can itself be brought forward.
TEST_F(SingleInstanceTest, LockAndSocketOfACrashedInstanceAreTakenOver) {
    const QByteArray lock = QFile::encodeName(lockPath());
    const QByteArray socket = QFile::encodeName(socketPath());
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    // The child makes only POSIX calls and leaves through _exit, so no destructors run: the lock
    // stays held on disk and the socket file stays behind. Exit codes 1 and 2 tell the failing
    // step apart.
    if (child == 0) {
        // Only file-level work here: take the lock, bind the socket, then die without cleanup.
        QLockFile held(QString::fromLocal8Bit(lock));
        if (!held.tryLock(0)) _exit(1);
        const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
        sockaddr_un addr{};
        addr.sun_family = AF_UNIX;
        // Copying at most size - 1 bytes keeps the last byte of the zero-initialised path as its
        // terminator.
        std::strncpy(addr.sun_path, socket.constData(), sizeof(addr.sun_path) - 1);
        if (fd < 0 || ::bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof(addr)) != 0 ||
            ::listen(fd, 1) != 0)
            _exit(2);
        _exit(0);
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status));
    ASSERT_EQ(WEXITSTATUS(status), 0);
    ASSERT_TRUE(QFile::exists(lockPath()));
    ASSERT_TRUE(QFile::exists(socketPath()));

    SingleInstance next(name_, lockDir_.path());
    ASSERT_TRUE(next.tryToRun());
    QSignalSpy requests(&next, &SingleInstance::comeForwardRequested);
    SingleInstance later(name_, lockDir_.path());
    EXPECT_FALSE(later.tryToRun());
    EXPECT_TRUE(later.askRunningToComeForward());
    EXPECT_TRUE(requests.wait(5000));
}

// A socket name that a live process still serves is never removed, even by a process that holds
// the lock.
TEST_F(SingleInstanceTest, LiveSocketOfAnotherProcessIsLeftAlone) {
    QLocalServer live;
    ASSERT_TRUE(live.listen(name_));
    struct stat before {};
    ASSERT_EQ(::stat(QFile::encodeName(socketPath()).constData(), &before), 0);

    SingleInstance instance(name_, lockDir_.path());
    ASSERT_TRUE(instance.tryToRun());

    // Still the live server's socket, not removed and bound anew.
    struct stat after {};
    ASSERT_EQ(::stat(QFile::encodeName(socketPath()).constData(), &after), 0);
    // The same inode shows the socket file was neither removed nor bound again.
    EXPECT_EQ(after.st_ino, before.st_ino);
    EXPECT_TRUE(live.isListening());
}

TEST_F(SingleInstanceTest, ComeForwardRestoresMinimisedAndLeavesHiddenHidden) {
    QWidget minimised;
    minimised.showMinimized();
    ASSERT_TRUE(minimised.isMinimized());
    comeForward(minimised);
    EXPECT_FALSE(minimised.isMinimized());
    EXPECT_TRUE(minimised.isVisible());

    QWidget hidden;
    hidden.show();
    // Showing and then hiding the widget checks that comeForward does not show a widget that was
    // deliberately hidden.
    hidden.hide();
    comeForward(hidden);
    EXPECT_FALSE(hidden.isVisible());
}

}  // namespace
}  // namespace wadrin
