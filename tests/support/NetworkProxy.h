#pragma once

#include <atomic>
#include <chrono>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace wadrin::test {

// A TCP proxy between the program and the database server that plays a failing network. It can
// go silent for the connections open at that moment, as a pulled cable does: their bytes are no
// longer passed on in either direction and nothing is closed, while connections made later pass.
// And it can drop a connection right after the server answered its COMMIT, before the answer
// reaches the client, so that the client cannot tell whether the commit happened.
class NetworkProxy {
  public:
    NetworkProxy(const std::string& serverHost, int serverPort);
    ~NetworkProxy();
    NetworkProxy(const NetworkProxy&) = delete;
    NetworkProxy& operator=(const NetworkProxy&) = delete;

    // Where the program connects instead of the server (127.0.0.1).
    int port() const { return port_; }

    void silenceOpenConnections();
    // Closes the client's end of the connections open at that moment and leaves the server's end
    // open and silent: the client learns at once that its connection is gone, the server not at
    // all, as after a client that gave up on a silent network.
    void cutClientSides();
    // Once: the next connection that commits is dropped when the server's answer arrives.
    void dropAfterNextCommitAnswer();
    // From now on every chunk of bytes is passed on after this delay, in both directions, as
    // over a slow link (a VPN to a distant server).
    void delayEachPacket(std::chrono::milliseconds delay) {
        delayMs_ = static_cast<int>(delay.count());
    }
    int commitAnswersDropped() const { return dropped_; }

  private:
    struct Link {
        int client = -1;
        int server = -1;
        bool silent = false;  // its client end is closed (-1) when it was cut
        bool committing = false;
    };
    void serve();
    void accept();
    // Passes what arrived on one side to the other; false when the link is over.
    bool pass(Link& link, bool fromClient);
    void wake();

    std::string serverHost_;
    int serverPort_;
    int listener_ = -1;
    int port_ = 0;
    int wakeRead_ = -1;
    int wakeWrite_ = -1;
    std::mutex mutex_;
    std::vector<Link> links_;
    bool dropArmed_ = false;
    std::atomic<int> dropped_{0};
    std::atomic<int> delayMs_{0};
    std::atomic<bool> stop_{false};
    std::thread thread_;
};

}  // namespace wadrin::test
