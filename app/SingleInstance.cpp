#include "SingleInstance.h"

#include <QDir>
#include <QLocalSocket>
#include <QThread>
#include <QWidget>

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

}  // namespace

QString SingleInstance::defaultName() {
    return QStringLiteral("wadrin-rate-") + currentUserName();
}

SingleInstance::SingleInstance(const QString& name, const QString& lockDirectory, QObject* parent)
    : QObject(parent), name_(name), lock_(lockDirectory + u'/' + name + QStringLiteral(".lock")) {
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
    : SingleInstance(defaultName(), QDir::tempPath(), parent) {}

SingleInstance::~SingleInstance() = default;

bool SingleInstance::tryToRun() {
    if (!lock_.tryLock(0)) return false;
    listen();
    return true;
}

void SingleInstance::listen() {
    // No access options: with them the socket is made aside and renamed into place, which would
    // replace a live instance's socket instead of failing. The umask keeps it the user's own.
    if (server_.listen(name_)) return;
    // A socket left by a crashed instance blocks the name. Remove it only when nobody answers:
    // removing blindly would cut off a live instance.
    if (server_.serverError() == QAbstractSocket::AddressInUseError && !someoneListens(name_)) {
        QLocalServer::removeServer(name_);
        server_.listen(name_);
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
        socket.connectToServer(name_);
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
