#include "app/desktop/SingleInstance.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFileInfo>
#include <QLocalSocket>
#include <QThread>
#include <QWidget>

#include "app/settings/ConfigFolders.h"
#include "base/Error.h"

namespace wadrin {

namespace {

const QByteArray kComeForward = QByteArrayLiteral("come-forward\n");
constexpr int kConnectTimeoutMs = 1000;
constexpr int kConnectAttempts = 5;

QString currentUserName() {
    QString user = qEnvironmentVariable("USER");
    if (user.isEmpty()) user = qEnvironmentVariable("USERNAME");
    if (user.isEmpty()) user = QDir::home().dirName();
    // Keep the name safe as part of a file name.
    QString safe;
    for (const QChar c : user)
        safe += (c.isLetterOrNumber() && c.unicode() < 128) || c == u'-' || c == u'_' || c == u'.'
                    ? c
                    : u'_';
    return safe.isEmpty() ? QStringLiteral("user") : safe;
}

// Whether a live process accepts connections on the socket name.
bool someoneListens(const QString& name) {
    QLocalSocket probe;
    probe.connectToServer(name);
    const bool live = probe.waitForConnected(kConnectTimeoutMs);
    probe.abort();
    return live;
}

// Why a lock file that is neither held by another instance nor made could not be made. QLockFile
// only tells permission from other failures, so the folder is looked at for the common causes.
QString lockFailureReason(const QString& lockPath, QLockFile::LockError error) {
    const QFileInfo folder(QFileInfo(lockPath).absolutePath());
    if (!folder.exists()) return QStringLiteral("the folder does not exist");
    if (!folder.isDir()) return QStringLiteral("that is not a folder");
    if (error == QLockFile::PermissionError || !folder.isWritable())
        return QStringLiteral("the folder is not writable");
    return QStringLiteral("the file could not be written (is the disk full?)");
}

}  // namespace

QString SingleInstance::defaultName() {
    const QString name = QStringLiteral("wadrin-rate-") + currentUserName();
    const QString& folder = hotelConfigFolder();
    if (folder.isEmpty()) return name;
    // One instance per user and hotel: the folder's own name for the reader, and a digest of its
    // whole path so that two folders of the same name differ.
    QString readable;
    for (const QChar c : QFileInfo(folder).fileName().left(24))
        readable += c.isLetterOrNumber() && c.unicode() < 128 ? c : u'_';
    const QByteArray digest =
        QCryptographicHash::hash(folder.toUtf8(), QCryptographicHash::Sha256).toHex().left(12);
    return name + u'-' + readable + u'-' + QString::fromLatin1(digest);
}

QString SingleInstance::defaultDirectory() {
    // Only an absolute path counts, as the XDG base directory rules say.
    const QString runtime = qEnvironmentVariable("XDG_RUNTIME_DIR");
    if (!runtime.isEmpty() && QDir::isAbsolutePath(runtime)) return QDir::cleanPath(runtime);
    return QDir::tempPath();
}

SingleInstance::SingleInstance(const QString& name, const QString& directory, QObject* parent)
    : QObject(parent),
      socketPath_(directory + u'/' + name),
      lock_(directory + u'/' + name + QStringLiteral(".lock")) {
    // Only a lock whose process has died is stale; a live instance keeps its lock however long
    // it runs.
    lock_.setStaleLockTime(0);
    connect(&server_, &QLocalServer::newConnection, this, [this] {
        while (QLocalSocket* socket = server_.nextPendingConnection()) {
            connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
            connect(socket, &QLocalSocket::readyRead, this,
                    [this, socket] { readRequest(socket); });
            readRequest(socket);
        }
    });
}

SingleInstance::SingleInstance(QObject* parent)
    : SingleInstance(defaultName(), defaultDirectory(), parent) {}

SingleInstance::~SingleInstance() = default;

bool SingleInstance::tryToRun() {
    if (!lock_.tryLock(0)) {
        if (lock_.error() == QLockFile::LockFailedError) return false;
        const QString path = QDir::toNativeSeparators(lock_.fileName());
        throw Error(QStringLiteral("Cannot create the lock file that keeps Wadrin Rate to one "
                                   "instance, %1: %2")
                        .arg(path, lockFailureReason(lock_.fileName(), lock_.error())));
    }
    listen();
    return true;
}

void SingleInstance::listen() {
    // No access options: with them the socket is made aside and renamed into place, which would
    // replace a live instance's socket instead of failing. The umask keeps it the user's own.
    if (server_.listen(socketPath_)) return;
    // A socket left by a crashed instance blocks the name. Remove it only when nobody answers:
    // removing blindly would cut off a live instance.
    if (server_.serverError() == QAbstractSocket::AddressInUseError &&
        !someoneListens(socketPath_)) {
        QLocalServer::removeServer(socketPath_);
        server_.listen(socketPath_);
    }
    // Without the socket this instance still runs; later starts merely cannot bring it forward.
}

void SingleInstance::readRequest(QLocalSocket* socket) {
    while (socket->canReadLine()) {
        if (socket->readLine() == kComeForward) emit comeForwardRequested();
    }
}

bool SingleInstance::askRunningToComeForward() {
    // The running instance may hold the lock a moment before it listens; try a few times.
    for (int attempt = 0; attempt < kConnectAttempts; ++attempt) {
        QLocalSocket socket;
        socket.connectToServer(socketPath_);
        if (socket.waitForConnected(kConnectTimeoutMs)) {
            socket.write(kComeForward);
            socket.flush();
            const bool sent =
                socket.bytesToWrite() == 0 || socket.waitForBytesWritten(kConnectTimeoutMs);
            socket.disconnectFromServer();
            if (socket.state() != QLocalSocket::UnconnectedState)
                socket.waitForDisconnected(kConnectTimeoutMs);
            return sent;
        }
        QThread::msleep(100);
    }
    return false;
}

void comeForward(QWidget& window) {
    if (!window.isVisible()) return;
    if (window.isMinimized()) {
        window.showNormal();
    } else if (window.isVisible()) {
        window.raise();
        window.activateWindow();
    }
}

}  // namespace wadrin
