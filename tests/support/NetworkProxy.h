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
// And it can lose a COMMIT: drop the connection right after the server answered it, before the
// answer reaches the client, or before the COMMIT reaches the server; either way the client
// cannot tell whether the commit happened.
class NetworkProxy {
  public:
    enum class CommitLoss {
        AnswerLost,          // the server commits; its answer never reaches the client
        NeverArrives,        // the server never receives the COMMIT and rolls back
        AnswerLostThenDown,  // as AnswerLost, and from then on no connection gets through
    };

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
    // Once: the next connection that commits is dropped as the loss says.
    void loseNextCommit(CommitLoss loss);
    // From now on every chunk of bytes is passed on after this delay, in both directions, as
    // over a slow link (a VPN to a distant server).
    void delayEachPacket(std::chrono::milliseconds delay) {
        delayMs_ = static_cast<int>(delay.count());
    }
    // From now on every link carries at most this many bytes a second in each direction, as a
    // slow link does; 0: as fast as the machine.
    void limitBandwidth(long bytesPerSecond) { bytesPerSecond_ = bytesPerSecond; }
    // Connections made from now on are told that the server takes no arrays of parameters (the
    // flag of bulk operations is taken out of its greeting), as a MySQL server or a cluster node
    // is taken to: the client sends its rows as ordinary statements.
    void hideParameterArrays() { hideArrays_ = true; }
    int commitsLost() const { return dropped_; }

  private:
    struct Link {
        int client = -1;
        int server = -1;
        bool silent = false;  // its client end is closed (-1) when it was cut
        bool committing = false;
        bool hideArrays = false;  // the server's greeting is still to come, and must be changed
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
    CommitLoss loss_ = CommitLoss::AnswerLost;
    bool down_ = false;  // every connection is closed as soon as it is taken
    std::atomic<int> dropped_{0};
    std::atomic<int> delayMs_{0};
    std::atomic<long> bytesPerSecond_{0};
    std::atomic<bool> hideArrays_{false};
    std::atomic<bool> stop_{false};
    std::thread thread_;
};

}  // namespace wadrin::test
