#pragma once

#include <QLocalServer>
#include <QLockFile>
#include <QObject>
#include <QString>

class QWidget;

namespace wadrin {

// Keeps one instance of the program per user. A lock file decides atomically which process runs;
// the running one listens on a local socket so that a later start can ask it to come forward.
// A lock left by a process that died is taken over.
class SingleInstance : public QObject {
    Q_OBJECT

  public:
    // "wadrin-rate-<user>": the lock file's base name and the local socket's name. With a hotel's
    // settings folder (--config), "wadrin-rate-<user>-<folder's name>-<digest of its path>", so
    // that the windows of two hotels run side by side.
    static QString defaultName();
    // The user's runtime folder (XDG_RUNTIME_DIR, which only the user can write) when it is set,
    // else the temporary folder.
    static QString defaultDirectory();

    // The lock file is <directory>/<name>.lock; the socket is <directory>/<name>.
    explicit SingleInstance(const QString& name, const QString& directory,
                            QObject* parent = nullptr);
    // Uses defaultName() in defaultDirectory().
    explicit SingleInstance(QObject* parent = nullptr);
    ~SingleInstance() override;

    // Takes the lock and starts listening; false when another instance holds the lock. Throws
    // Error when the lock file cannot be made at all (folder missing or not writable, disk full):
    // then nobody holds the lock, and running anyway could post beside another instance.
    bool tryToRun();

    // From a start that could not take the lock: asks the running instance to come forward.
    // False when it could not be reached.
    bool askRunningToComeForward();

  signals:
    // A later start asked this (running) instance to come forward.
    void comeForwardRequested();

  private:
    void listen();
    void readRequest(class QLocalSocket* socket);

    QString socketPath_;
    QLockFile lock_;
    QLocalServer server_;
};

// Brings the window forward: restores it when minimised, else raises and activates it. A hidden
// window stays hidden.
void comeForward(QWidget& window);

}  // namespace wadrin
