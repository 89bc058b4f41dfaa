#include "app/commands/CommandDeadline.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>

#include "app/systemlog/SystemLog.h"

namespace wadrin {

CommandDeadline::CommandDeadline(int seconds, const QString& statusLine, const QString& message,
                                 int exitCode)
    : statusLine_(statusLine.toLocal8Bit()), message_(message.toLocal8Bit()), exitCode_(exitCode) {
    if (seconds > 0) watcher_ = std::thread([this, seconds] { watch(seconds); });
}

CommandDeadline::~CommandDeadline() {
    finish();
    if (watcher_.joinable()) watcher_.join();
}

void CommandDeadline::finish() {
    std::lock_guard<std::mutex> lock(mutex_);
    done_ = true;
}

// Short relative sleeps rather than one wait for an absolute moment: a faked clock (libfaketime
// in the tests) moves the moments that a timed wait compares, not the length of a sleep.
void CommandDeadline::watch(int seconds) {
    using namespace std::chrono;
    const auto end = steady_clock::now() + std::chrono::seconds(seconds);
    while (!done_ && steady_clock::now() < end) std::this_thread::sleep_for(milliseconds(20));
    std::lock_guard<std::mutex> lock(mutex_);
    if (done_) return;
    // The lock stays taken: finish() waits for it and the command never writes its result.
    std::fprintf(stdout, "%s\n", statusLine_.constData());
    std::fflush(stdout);
    std::fprintf(stderr, "%s: %s\n", system_log::kIdentifier, message_.constData());
    std::fflush(stderr);
    system_log::write(system_log::Level::Error, QString::fromLocal8Bit(message_));
    std::_Exit(exitCode_);
}

}  // namespace wadrin
