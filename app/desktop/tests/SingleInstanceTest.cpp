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
#include <cstdio>
#include <cstring>
#include <memory>
#include <optional>

#include "app/desktop/SingleInstance.h"
#include "app/settings/ConfigFolders.h"
#include "base/Error.h"

namespace wadrin {
namespace {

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
        name_ = QStringLiteral("wadrin-rate-test-%1-%2").arg(getpid()).arg(serial++);
    }
    void TearDown() override { QLocalServer::removeServer(socketPath()); }

    QString socketPath() const { return lockDir_.filePath(name_); }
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
    EXPECT_TRUE(requests.wait(5000));
    EXPECT_EQ(requests.count(), 1);

    // Once the first has ended, the next start runs.
    first.reset();
    SingleInstance third(name_, lockDir_.path());
    EXPECT_TRUE(third.tryToRun());
}

// Each hotel's folder has its own instance, so two hotels' windows run side by side; the same
// folder, however it is written, has one.
TEST_F(SingleInstanceTest, EachHotelFolderHasAnInstanceOfItsOwn) {
    const QString plain = SingleInstance::defaultName();
    setHotelConfigFolder(QStringLiteral("/etc/wadrin-rate/riyadh"));
    const QString riyadh = SingleInstance::defaultName();
    setHotelConfigFolder(QStringLiteral("/etc/wadrin-rate/../wadrin-rate/riyadh/"));
    const QString riyadhAgain = SingleInstance::defaultName();
    setHotelConfigFolder(QStringLiteral("/srv/hotels/riyadh"));
    const QString otherRiyadh = SingleInstance::defaultName();
    setHotelConfigFolder(QString());

    EXPECT_TRUE(riyadh.startsWith(plain + QStringLiteral("-riyadh-"))) << riyadh.toStdString();
    EXPECT_EQ(riyadhAgain, riyadh);
    EXPECT_NE(otherRiyadh, riyadh);
    SingleInstance first(riyadh, lockDir_.path());
    SingleInstance second(otherRiyadh, lockDir_.path());
    EXPECT_TRUE(first.tryToRun());
    EXPECT_TRUE(second.tryToRun());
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
    if (child == 0) {
        // Only file-level work here: take the lock, bind the socket, then die without cleanup.
        QLockFile held(QString::fromLocal8Bit(lock));
        if (!held.tryLock(0)) _exit(1);
        const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
        sockaddr_un addr{};
        addr.sun_family = AF_UNIX;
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
    ASSERT_TRUE(live.listen(socketPath()));
    struct stat before {};
    ASSERT_EQ(::stat(QFile::encodeName(socketPath()).constData(), &before), 0);

    SingleInstance instance(name_, lockDir_.path());
    ASSERT_TRUE(instance.tryToRun());

    // Still the live server's socket, not removed and bound anew.
    struct stat after {};
    ASSERT_EQ(::stat(QFile::encodeName(socketPath()).constData(), &after), 0);
    EXPECT_EQ(after.st_ino, before.st_ino);
    EXPECT_TRUE(live.isListening());
}

// Sets an environment variable (or removes it) for one scope.
class ScopedEnvironment {
  public:
    ScopedEnvironment(const char* name, const std::optional<QByteArray>& value)
        : name_(name),
          saved_(qEnvironmentVariableIsSet(name) ? std::optional(qgetenv(name)) : std::nullopt) {
        set(value);
    }
    ~ScopedEnvironment() { set(saved_); }

  private:
    void set(const std::optional<QByteArray>& value) {
        if (value)
            qputenv(name_, *value);
        else
            qunsetenv(name_);
    }
    const char* name_;
    std::optional<QByteArray> saved_;
};

// The lock and the socket live in the user's runtime folder, which other users cannot write, so
// nobody else can take the name first. Without one (or with a relative path, which does not
// count), the temporary folder as before.
TEST_F(SingleInstanceTest, LockAndSocketGoIntoTheRuntimeFolderWhenThereIsOne) {
    {
        ScopedEnvironment runtime("XDG_RUNTIME_DIR", QFile::encodeName(lockDir_.path()));
        EXPECT_EQ(SingleInstance::defaultDirectory(), lockDir_.path());
        SingleInstance instance;
        ASSERT_TRUE(instance.tryToRun());
        const QString base = lockDir_.filePath(SingleInstance::defaultName());
        EXPECT_TRUE(QFileInfo::exists(base + QStringLiteral(".lock")));
        struct stat socket {};
        ASSERT_EQ(::stat(QFile::encodeName(base).constData(), &socket), 0);
        EXPECT_TRUE(S_ISSOCK(socket.st_mode));
    }
    {
        ScopedEnvironment runtime("XDG_RUNTIME_DIR", std::nullopt);
        EXPECT_EQ(SingleInstance::defaultDirectory(), QDir::tempPath());
    }
    {
        ScopedEnvironment runtime("XDG_RUNTIME_DIR", QByteArray("relative/run"));
        EXPECT_EQ(SingleInstance::defaultDirectory(), QDir::tempPath());
    }
}

// The message that a lock file which cannot be made gives, or why nothing was thrown.
std::string lockErrorIn(const QString& directory) {
    SingleInstance instance(QStringLiteral("wadrin-rate-test"), directory);
    try {
        return instance.tryToRun() ? "ran" : "another instance runs";
    } catch (const Error& e) {
        return e.what();
    }
}

// A lock file that cannot be made is not "another instance runs" (which would end quietly with
// nothing running): it is an error that names the file and the cause.
TEST_F(SingleInstanceTest, LockFileThatCannotBeMadeIsAnErrorNamingTheCause) {
    const QString missing = lockDir_.filePath(QStringLiteral("missing"));
    const QString notAFolder = lockDir_.filePath(QStringLiteral("file"));
    QFile file(notAFolder);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.close();
    const struct {
        QString directory;
        std::string cause;
    } cases[] = {
        {missing, "the folder does not exist"},
        {notAFolder, "that is not a folder"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.directory.toStdString());
        const std::string message = lockErrorIn(c.directory);
        EXPECT_NE(message.find("Cannot create the lock file"), std::string::npos) << message;
        EXPECT_NE(message.find(c.directory.toStdString() + "/wadrin-rate-test.lock"),
                  std::string::npos)
            << message;
        EXPECT_NE(message.find(c.cause), std::string::npos) << message;
    }
}

// A folder the user cannot write. Root may write anywhere, so as root the check runs in a child
// process that has become an unprivileged user.
TEST_F(SingleInstanceTest, LockFileInAFolderThatIsNotWritableIsAnError) {
    const QString readOnly = lockDir_.filePath(QStringLiteral("read-only"));
    ASSERT_TRUE(QDir().mkdir(readOnly));
    ASSERT_EQ(::chmod(QFile::encodeName(lockDir_.path()).constData(), 0755), 0);
    ASSERT_EQ(::chmod(QFile::encodeName(readOnly).constData(), 0555), 0);
    if (geteuid() != 0) {
        const std::string message = lockErrorIn(readOnly);
        EXPECT_NE(message.find("the folder is not writable"), std::string::npos) << message;
        return;
    }
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        if (setgid(65534) != 0 || setuid(65534) != 0) _exit(3);
        const std::string message = lockErrorIn(readOnly);
        std::fprintf(stderr, "child: %s\n", message.c_str());
        _exit(message.find("the folder is not writable") != std::string::npos ? 0 : 1);
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);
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
    hidden.hide();
    comeForward(hidden);
    EXPECT_FALSE(hidden.isVisible());
}

}  // namespace
}  // namespace wadrin
