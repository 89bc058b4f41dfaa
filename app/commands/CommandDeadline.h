#pragma once

#include <QString>
#include <atomic>
#include <mutex>
#include <thread>

namespace wadrin {

// Bounds how long a read command may take, as monitoring plugins bound theirs: when the time runs
// out before finish(), the process writes the given line on standard output and its message on
// standard error and ends at once with the exit code, wherever the command is (a connection
// that does not answer, a statement that does not end). Without seconds it never runs out.
class CommandDeadline {
  public:
    CommandDeadline(int seconds, const QString& statusLine, const QString& message, int exitCode);
    ~CommandDeadline();
    CommandDeadline(const CommandDeadline&) = delete;
    CommandDeadline& operator=(const CommandDeadline&) = delete;

    // The command has its result: the time can no longer run out. Call it before writing the
    // result, so that the two never mix.
    void finish();

  private:
    void watch(int seconds);

    std::mutex mutex_;
    std::atomic<bool> done_ = false;
    QByteArray statusLine_;
    QByteArray message_;
    int exitCode_;
    std::thread watcher_;
};

}  // namespace wadrin
