#include "support/NetworkProxy.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netdb.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <stdexcept>
#include <string_view>

namespace wadrin::test {

namespace {

// Tries each address that getaddrinfo returns until one connects, and returns -1 if the name does
// not resolve or none connects. TCP_NODELAY keeps small protocol packets from being held back.
int connectTo(const std::string& host, int port) {
    addrinfo hints{};
    hints.ai_family = AF_UNSPEC;
    hints.ai_socktype = SOCK_STREAM;
    addrinfo* found = nullptr;
    const std::string service = std::to_string(port);
    if (getaddrinfo(host.c_str(), service.c_str(), &hints, &found) != 0) return -1;
    int fd = -1;
    for (addrinfo* a = found; a; a = a->ai_next) {
        fd = socket(a->ai_family, a->ai_socktype, a->ai_protocol);
        if (fd < 0) continue;
        if (connect(fd, a->ai_addr, a->ai_addrlen) == 0) break;
        close(fd);
        fd = -1;
    }
    freeaddrinfo(found);
    if (fd >= 0) {
        const int one = 1;
        setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
    }
    return fd;
}

// send may write only part of the data, so it loops. MSG_NOSIGNAL turns a closed peer into a
// failed send instead of SIGPIPE.
bool writeAll(int fd, const char* data, std::size_t size) {
    while (size > 0) {
        const ssize_t n = send(fd, data, size, MSG_NOSIGNAL);
        if (n <= 0) return false;
        data += n;
        size -= static_cast<std::size_t>(n);
    }
    return true;
}

// The client's COMMIT: a command packet of seven bytes, sequence 0, COM_QUERY "COMMIT".
bool holdsCommit(std::string_view bytes) {
    // The terminating null is dropped by sizeof minus one, so only the packet's own bytes are
    // searched for, anywhere in the chunk.
    static constexpr char kPacket[] =
        "\x07\x00\x00\x00\x03"
        "COMMIT";
    return bytes.find(std::string_view(kPacket, sizeof kPacket - 1)) != std::string_view::npos;
}

// Takes MariaDB's flag of bulk operations (arrays of parameters) out of the server's greeting
// (protocol 10): its extended capabilities follow the version, the connection id, the first part
// of the scramble and the fields of the classic capabilities.
void hideBulkOperations(char* packet, std::size_t size) {
    constexpr std::size_t kHeader = 4;
    // Only a greeting of protocol 10, whose version byte follows the four-byte header, is changed.
    if (size <= kHeader + 1 || packet[kHeader] != 10) return;
    const char* versionEnd =
        static_cast<const char*>(std::memchr(packet + kHeader + 1, 0, size - kHeader - 1));
    if (!versionEnd) return;
    // id 4, scramble 8, filler 1, capabilities 2, character set 1, status 2, capabilities 2,
    // scramble length 1, reserved 6
    const std::size_t extended = static_cast<std::size_t>(versionEnd - packet) + 1 + 27;
    // Capability bit 34 is bit 2 of the first extended byte, which holds bits 32 to 39.
    constexpr unsigned char kBulkOperations = 1
                                              << (34 - 32);  // MARIADB_CLIENT_STMT_BULK_OPERATIONS
    if (extended < size) packet[extended] = static_cast<char>(packet[extended] & ~kBulkOperations);
}

}  // namespace

// Port 0 lets the system choose, and getsockname reads the port back. The thread starts last, once
// every field it reads is set.
NetworkProxy::NetworkProxy(const std::string& serverHost, int serverPort)
    : serverHost_(serverHost), serverPort_(serverPort) {
    listener_ = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    int pipeFds[2];
    if (listener_ < 0 || bind(listener_, reinterpret_cast<sockaddr*>(&address), length) != 0 ||
        listen(listener_, 16) != 0 ||
        getsockname(listener_, reinterpret_cast<sockaddr*>(&address), &length) != 0 ||
        pipe(pipeFds) != 0)
        throw std::runtime_error("the network proxy cannot listen");
    port_ = ntohs(address.sin_port);
    wakeRead_ = pipeFds[0];
    wakeWrite_ = pipeFds[1];
    thread_ = std::thread([this] { serve(); });
}

// The wake makes poll return at once instead of after up to a second. The join comes before any
// descriptor is closed, so the thread never uses a closed one.
NetworkProxy::~NetworkProxy() {
    stop_ = true;
    wake();
    thread_.join();
    for (const Link& link : links_) {
        if (link.client >= 0) close(link.client);
        close(link.server);
    }
    close(listener_);
    close(wakeRead_);
    close(wakeWrite_);
}

// Silent links are left out of poll and never passed, so their bytes wait in the kernel while both
// connections stay open.
void NetworkProxy::silenceOpenConnections() {
    {
        const std::lock_guard lock(mutex_);
        for (Link& link : links_) link.silent = true;
    }
    wake();
}

// The client side is marked -1 so that it is not closed twice. The server's socket stays open, and
// the server hears nothing.
void NetworkProxy::cutClientSides() {
    {
        const std::lock_guard lock(mutex_);
        for (Link& link : links_) {
            link.silent = true;
            if (link.client >= 0) close(link.client);
            link.client = -1;
        }
    }
    wake();
}

// It is armed for one commit only, and pass() disarms it when the loss happens.
void NetworkProxy::loseNextCommit(CommitLoss loss) {
    const std::lock_guard lock(mutex_);
    dropArmed_ = true;
    loss_ = loss;
}

void NetworkProxy::wake() {
    const char byte = 0;
    [[maybe_unused]] const ssize_t n = write(wakeWrite_, &byte, 1);
}

void NetworkProxy::serve() {
    while (!stop_) {
        // Index 0 is the listener and index 1 is the pipe. owners[k] describes fds[k + 2].
        std::vector<pollfd> fds = {{listener_, POLLIN, 0}, {wakeRead_, POLLIN, 0}};
        std::vector<std::pair<std::size_t, bool>> owners;  // link index, from the client
        {
            const std::lock_guard lock(mutex_);
            for (std::size_t i = 0; i < links_.size(); ++i) {
                if (links_[i].silent) continue;
                fds.push_back({links_[i].client, POLLIN, 0});
                owners.emplace_back(i, true);
                fds.push_back({links_[i].server, POLLIN, 0});
                owners.emplace_back(i, false);
            }
        }
        // The one-second timeout rechecks stop_ even when nothing wakes the thread.
        if (poll(fds.data(), fds.size(), 1000) <= 0) continue;
        if (fds[1].revents) {
            char drain[64];
            [[maybe_unused]] const ssize_t n = read(wakeRead_, drain, sizeof drain);
        }
        // Accepting runs without the lock, because connecting to the server may block.
        if (fds[0].revents & POLLIN) accept();

        const std::lock_guard lock(mutex_);
        std::vector<std::size_t> over;
        for (std::size_t k = 0; k < owners.size(); ++k) {
            // Hang-up and error wake the link too, so that recv returns 0 or fails and the link
            // ends.
            if (!(fds[k + 2].revents & (POLLIN | POLLHUP | POLLERR))) continue;
            const auto [index, fromClient] = owners[k];
            if (std::find(over.begin(), over.end(), index) != over.end()) continue;
            // Silence is checked again because it may have been set after the snapshot was taken.
            if (!links_[index].silent && !pass(links_[index], fromClient)) over.push_back(index);
        }
        // Links are erased from the highest index down, so the lower indices stay valid.
        std::sort(over.rbegin(), over.rend());
        for (const std::size_t index : over) {
            close(links_[index].client);
            close(links_[index].server);
            links_.erase(links_.begin() + static_cast<std::ptrdiff_t>(index));
        }
    }
}

void NetworkProxy::accept() {
    const int client = ::accept(listener_, nullptr, nullptr);
    if (client < 0) return;
    {
        const std::lock_guard lock(mutex_);
        // After AnswerLostThenDown, new clients are closed at once, as if the server could not be
        // reached.
        if (down_) {
            close(client);
            return;
        }
    }
    const int server = connectTo(serverHost_, serverPort_);
    if (server < 0) {
        close(client);
        return;
    }
    const int one = 1;
    setsockopt(client, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
    const std::lock_guard lock(mutex_);
    // Takes hideArrays_ as it stands now, so a later change affects only connections accepted
    // after it.
    links_.push_back(Link{client, server, false, false, hideArrays_});
}

// Returns false to end the link. The rate limit sleeps n·10⁶/rate µs: 1000 bytes at 10000 bytes
// per second sleep 0.1 s.
bool NetworkProxy::pass(Link& link, bool fromClient) {
    char buffer[65536];
    const ssize_t n = recv(fromClient ? link.client : link.server, buffer, sizeof buffer, 0);
    if (n <= 0) return false;
    const std::string_view bytes(buffer, static_cast<std::size_t>(n));
    if (const int delay = delayMs_) std::this_thread::sleep_for(std::chrono::milliseconds(delay));
    if (const long rate = bytesPerSecond_)
        std::this_thread::sleep_for(std::chrono::microseconds(n * 1000000L / rate));
    // Only the first server chunk, the greeting, is altered.
    if (!fromClient && link.hideArrays) {
        hideBulkOperations(buffer, bytes.size());
        link.hideArrays = false;
    }
    if (fromClient) {
        if (dropArmed_ && holdsCommit(bytes)) {
            if (loss_ == CommitLoss::NeverArrives) {
                // The server learns only that the connection is gone.
                dropArmed_ = false;
                ++dropped_;
                return false;
            }
            // Otherwise the COMMIT goes on, and the server's next chunk on this link, its answer,
            // is swallowed.
            link.committing = true;
        }
    } else if (link.committing) {
        // The server has answered the commit: the client never hears it.
        dropArmed_ = false;
        down_ = loss_ == CommitLoss::AnswerLostThenDown;
        ++dropped_;
        return false;
    }
    // A failed write to the other side also ends the link.
    return writeAll(fromClient ? link.server : link.client, buffer, bytes.size());
}

}  // namespace wadrin::test
