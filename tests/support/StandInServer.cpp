#include "support/StandInServer.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <openssl/err.h>
#include <openssl/ssl.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <stdexcept>

namespace wadrin::test {

namespace {

// Capability flags of the protocol's greeting.
constexpr uint32_t kLongPassword = 1;
constexpr uint32_t kLongFlag = 4;
constexpr uint32_t kConnectWithDb = 8;
constexpr uint32_t kProtocol41 = 0x200;
constexpr uint32_t kSsl = 0x800;
constexpr uint32_t kTransactions = 0x2000;
constexpr uint32_t kSecureConnection = 0x8000;
constexpr uint32_t kMultiResults = 1u << 17;
constexpr uint32_t kPluginAuth = 1u << 19;
constexpr uint32_t kConnectAttrs = 1u << 20;
constexpr uint32_t kPluginAuthLenencData = 1u << 21;

// Packets of the protocol over a plain socket or, once set up, over TLS.
class Channel {
  public:
    explicit Channel(int socket) : socket_(socket) {}
    ~Channel() {
        if (ssl_) SSL_free(ssl_);
        if (context_) SSL_CTX_free(context_);
    }

    bool startTls(const std::string& certificate, const std::string& key) {
        context_ = SSL_CTX_new(TLS_server_method());
        if (!context_ || SSL_CTX_use_certificate_chain_file(context_, certificate.c_str()) != 1 ||
            SSL_CTX_use_PrivateKey_file(context_, key.c_str(), SSL_FILETYPE_PEM) != 1)
            return false;
        ssl_ = SSL_new(context_);
        SSL_set_fd(ssl_, socket_);
        return SSL_accept(ssl_) == 1;
    }

    void send(const QByteArray& payload) {
        QByteArray packet;
        const auto size = static_cast<uint32_t>(payload.size());
        packet.append(static_cast<char>(size & 0xff));
        packet.append(static_cast<char>((size >> 8) & 0xff));
        packet.append(static_cast<char>((size >> 16) & 0xff));
        packet.append(static_cast<char>(sequence_++));
        packet.append(payload);
        writeAll(packet);
    }

    // The next packet's payload; nothing when the client has gone.
    bool receive(QByteArray& payload, QByteArray& received) {
        QByteArray header;
        if (!readExactly(4, header)) return false;
        received += header;
        const uint32_t size = static_cast<uint8_t>(header[0]) |
                              (static_cast<uint8_t>(header[1]) << 8) |
                              (static_cast<uint8_t>(header[2]) << 16);
        sequence_ = static_cast<uint8_t>(header[3]) + 1;
        if (!readExactly(static_cast<int>(size), payload)) return false;
        received += payload;
        return true;
    }

    // Whatever else the client sends until it leaves.
    void drain(QByteArray& received) {
        char buffer[4096];
        for (;;) {
            const int n = read(buffer, sizeof buffer);
            if (n <= 0) return;
            received.append(buffer, n);
        }
    }

  private:
    int read(char* buffer, int size) {
        if (ssl_) return SSL_read(ssl_, buffer, size);
        return static_cast<int>(::recv(socket_, buffer, static_cast<size_t>(size), 0));
    }
    bool readExactly(int size, QByteArray& out) {
        out.clear();
        char buffer[4096];
        while (out.size() < size) {
            const int n = read(buffer, std::min<int>(size - static_cast<int>(out.size()),
                                                     static_cast<int>(sizeof buffer)));
            if (n <= 0) return false;
            out.append(buffer, n);
        }
        return true;
    }
    void writeAll(const QByteArray& data) {
        qsizetype done = 0;
        while (done < data.size()) {
            const int n = ssl_ ? SSL_write(ssl_, data.constData() + done,
                                           static_cast<int>(data.size() - done))
                               : static_cast<int>(::send(socket_, data.constData() + done,
                                                         static_cast<size_t>(data.size() - done),
                                                         MSG_NOSIGNAL));
            if (n <= 0) return;
            done += n;
        }
    }

    int socket_;
    SSL_CTX* context_ = nullptr;
    SSL* ssl_ = nullptr;
    uint8_t sequence_ = 0;
};

void append16(QByteArray& out, uint32_t value) {
    out.append(static_cast<char>(value & 0xff));
    out.append(static_cast<char>((value >> 8) & 0xff));
}

QByteArray greeting(bool offerTls) {
    uint32_t capabilities = kLongPassword | kLongFlag | kConnectWithDb | kProtocol41 |
                            kTransactions | kSecureConnection | kMultiResults | kPluginAuth |
                            kConnectAttrs | kPluginAuthLenencData;
    if (offerTls) capabilities |= kSsl;
    QByteArray g;
    g.append('\x0a');
    g.append("5.7.99-stand-in");
    g.append('\0');
    g.append("\x07\x00\x00\x00", 4);  // connection id
    g.append("abcdefgh", 8);          // first part of the scramble
    g.append('\0');
    append16(g, capabilities & 0xffff);
    g.append('\x08');  // latin1
    append16(g, 2);    // autocommit
    append16(g, capabilities >> 16);
    g.append('\x15');  // length of the scramble with its end
    g.append(QByteArray(10, '\0'));
    g.append("ijklmnopqrst", 12);
    g.append('\0');
    g.append("mysql_native_password");
    g.append('\0');
    return g;
}

QByteArray switchRequest(const std::string& method) {
    QByteArray r;
    r.append('\xfe');
    r.append(QByteArray::fromStdString(method));
    r.append('\0');
    if (method == "dialog")
        r.append("\x05Password: ");  // the last question, one whose answer is not echoed
    else
        r.append("abcdefghijklmnopqrst\0", 21);
    return r;
}

QByteArray accessDenied() {
    QByteArray e;
    e.append('\xff');
    append16(e, 1045);
    e.append("#28000");
    e.append("Access denied (stand-in)");
    return e;
}

}  // namespace

StandInServer::StandInServer(Options options) : options_(std::move(options)) {
    listener_ = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    address.sin_port = 0;
    socklen_t length = sizeof address;
    if (listener_ < 0 || ::bind(listener_, reinterpret_cast<sockaddr*>(&address), length) != 0 ||
        ::listen(listener_, 4) != 0 ||
        ::getsockname(listener_, reinterpret_cast<sockaddr*>(&address), &length) != 0)
        throw std::runtime_error("the stand-in server cannot listen");
    port_ = ntohs(address.sin_port);
    thread_ = std::thread([this] { serve(); });
}

StandInServer::~StandInServer() {
    ::shutdown(listener_, SHUT_RDWR);
    ::close(listener_);
    thread_.join();
}

void StandInServer::serve() {
    for (;;) {
        const int socket = ::accept(listener_, nullptr, nullptr);
        if (socket < 0) return;
        // A client that neither talks nor leaves does not hold the test up for long.
        timeval timeout{15, 0};
        ::setsockopt(socket, SOL_SOCKET, SO_RCVTIMEO, &timeout, sizeof timeout);
        talk(socket);
        ::close(socket);
        std::lock_guard lock(mutex_);
        ++connectionsServed_;
        done_.notify_all();
    }
}

void StandInServer::talk(int socket) {
    Record record;
    record.connected = true;
    Channel channel(socket);
    channel.send(greeting(options_.offerTls));
    QByteArray packet;
    if (channel.receive(packet, record.received)) {
        const bool sslRequest =
            packet.size() == 32 && (static_cast<uint8_t>(packet[1]) << 8 & kSsl) != 0;
        if (sslRequest) {
            record.tlsRequested = true;
            record.tlsEstablished =
                options_.offerTls && channel.startTls(options_.certificate, options_.key);
            if (!record.tlsEstablished || !channel.receive(packet, record.received)) packet.clear();
        }
        if (!packet.isEmpty()) {
            record.loginArrived = true;
            channel.send(switchRequest(options_.askedMethod));
            QByteArray answer;
            if (channel.receive(answer, record.received)) channel.send(accessDenied());
            channel.drain(record.received);
        }
    }
    std::lock_guard lock(mutex_);
    last_ = record;
}

StandInServer::Record StandInServer::lastConnection() {
    std::unique_lock lock(mutex_);
    done_.wait_for(lock, std::chrono::seconds(20),
                   [this] { return connectionsServed_ > connectionsWaitedFor_; });
    connectionsWaitedFor_ = connectionsServed_;
    return last_;
}

}  // namespace wadrin::test
