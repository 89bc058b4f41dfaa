#pragma once

#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <QElapsedTimer>
#include <QFile>
#include <QProcessEnvironment>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>
#include <QThread>
#include <algorithm>

#include <gtest/gtest.h>

namespace wadrin::test {

// The socket that systemd listens on for a service's state (NOTIFY_SOCKET): a Unix datagram
// socket whose messages are lines such as READY=1.
class NotifySocket {
  public:
    NotifySocket() {
        path_ = dir_.filePath(QStringLiteral("notify"));
        fd_ = ::socket(AF_UNIX, SOCK_DGRAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        const QByteArray name = QFile::encodeName(path_);
        EXPECT_LT(static_cast<size_t>(name.size()), sizeof(address.sun_path));
        std::copy(name.begin(), name.end(), address.sun_path);
        EXPECT_EQ(::bind(fd_, reinterpret_cast<sockaddr*>(&address), sizeof(address)), 0);
    }
    ~NotifySocket() { ::close(fd_); }
    NotifySocket(const NotifySocket&) = delete;
    NotifySocket& operator=(const NotifySocket&) = delete;

    const QString& path() const { return path_; }

    // Every line received so far.
    const QStringList& lines() {
        char buffer[4096];
        ssize_t n;
        while ((n = ::recv(fd_, buffer, sizeof(buffer), 0)) > 0)
            lines_ += QString::fromUtf8(buffer, n).split(u'\n', Qt::SkipEmptyParts);
        return lines_;
    }
    bool received(const QString& line) { return lines().contains(line); }
    long long count(const QString& line) { return lines().count(line); }

    // Waits until a service that pings this socket has pinged after the given milliseconds from
    // now: it has then done all the work that was due before that moment, since a wake-up does
    // its tick before it pings. False when no such ping came within the timeout.
    bool waitForPingAfter(int milliseconds, int timeout = 30000) {
        QThread::msleep(static_cast<unsigned long>(milliseconds));
        const long long before = count(QStringLiteral("WATCHDOG=1"));
        QElapsedTimer waited;
        waited.start();
        while (waited.elapsed() < timeout) {
            if (count(QStringLiteral("WATCHDOG=1")) > before) return true;
            QThread::msleep(20);
        }
        return false;
    }

    // A service's environment under systemd: this socket, and a watchdog of the interval given.
    QProcessEnvironment environment(int watchdogMilliseconds) const {
        QProcessEnvironment env;
        env.insert(QStringLiteral("NOTIFY_SOCKET"), path_);
        env.insert(QStringLiteral("WATCHDOG_USEC"),
                   QString::number(static_cast<long long>(watchdogMilliseconds) * 1000));
        return env;
    }

  private:
    QTemporaryDir dir_;
    QString path_;
    int fd_ = -1;
    QStringList lines_;
};

}  // namespace wadrin::test
