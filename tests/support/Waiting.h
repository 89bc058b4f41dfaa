#pragma once

#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <thread>

namespace wadrin::test {

// Polls the condition every 100 ms until it holds or the time is up; gives its last answer.
inline bool waitFor(const std::function<bool()>& condition, int milliseconds) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(milliseconds);
    while (std::chrono::steady_clock::now() < end) {
        if (condition()) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    return condition();
}

// A one-way signal between two threads, waited for with a deadline.
class Signal {
  public:
    void raise() {
        {
            std::lock_guard<std::mutex> hold(mutex_);
            raised_ = true;
        }
        changed_.notify_all();
    }
    bool waitFor(std::chrono::seconds limit) {
        std::unique_lock<std::mutex> hold(mutex_);
        return changed_.wait_for(hold, limit, [this] { return raised_; });
    }

  private:
    std::mutex mutex_;
    std::condition_variable changed_;
    bool raised_ = false;
};

// Lets two threads go on only once both have arrived, or the deadline has passed (then false);
// later arrivals pass at once.
class Meeting {
  public:
    bool arriveAndWait(std::chrono::seconds limit) {
        std::unique_lock<std::mutex> hold(mutex_);
        ++arrived_;
        changed_.notify_all();
        return changed_.wait_for(hold, limit, [this] { return arrived_ >= 2; });
    }

  private:
    std::mutex mutex_;
    std::condition_variable changed_;
    int arrived_ = 0;
};

}  // namespace wadrin::test
