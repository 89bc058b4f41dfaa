/*
 * Plays the server side of the MySQL handshake so a test can see what a client sends and whether
 * it gives its password away. The constructor binds a loopback TCP port or a socket file, then
 * starts a thread in serve. serve accepts one connection at a time and hands it to talk. talk
 * greets the client and, when the client asks for TLS and it is offered, moves the Channel onto
 * TLS. It then asks for the chosen method, runs authenticate, and refuses every statement. Each
 * finished Record replaces last_ under mutex_ and raises connectionsServed_, which lastConnection
 * waits on.
 */
#include "support/StandInServer.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <openssl/err.h>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/rsa.h>
#include <openssl/ssl.h>
#include <openssl/x509.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <sys/un.h>
#include <unistd.h>

#include <array>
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

// The challenge of the method the stand-in switches to.
const QByteArray kScramble = QByteArrayLiteral("abcdefghijklmnopqrst");

// The stand-in's RSA key and a self-signed certificate for it, made once for the process.
struct OwnIdentity {
    EVP_PKEY* key = nullptr;
    X509* certificate = nullptr;
    std::string publicPem;
};

// A function-local static is built once, on first use, even across the server threads. If the key
// or certificate cannot be made, the exception reaches whichever caller came first.
const OwnIdentity& ownIdentity() {
    static const OwnIdentity identity = [] {
        OwnIdentity id;
        id.key = EVP_RSA_gen(2048);
        id.certificate = X509_new();
        if (!id.key || !id.certificate) throw std::runtime_error("the stand-in has no key");
        // Version value 2 is X.509 v3, since OpenSSL counts versions from 0.
        X509_set_version(id.certificate, 2);
        ASN1_INTEGER_set(X509_get_serialNumber(id.certificate), 7);
        // Valid from an hour ago to thirty days ahead, so a small clock difference cannot make the
        // certificate not yet valid.
        X509_gmtime_adj(X509_getm_notBefore(id.certificate), -3600);
        X509_gmtime_adj(X509_getm_notAfter(id.certificate), 3600L * 24 * 30);
        X509_set_pubkey(id.certificate, id.key);
        X509_NAME* name = X509_get_subject_name(id.certificate);
        X509_NAME_add_entry_by_txt(name, "CN", MBSTRING_ASC,
                                   reinterpret_cast<const unsigned char*>("127.0.0.1"), -1, -1, 0);
        // The subject is used as the issuer, which together with signing by its own key makes the
        // certificate self-signed.
        X509_set_issuer_name(id.certificate, name);
        if (X509_sign(id.certificate, id.key, EVP_sha256()) == 0)
            throw std::runtime_error("the stand-in cannot sign its certificate");
        // The public key is written in PEM form to a memory BIO and copied into publicPem before
        // the BIO is freed.
        BIO* bio = BIO_new(BIO_s_mem());
        PEM_write_bio_PUBKEY(bio, id.key);
        char* data = nullptr;
        const long size = BIO_get_mem_data(bio, &data);
        id.publicPem.assign(data, static_cast<std::size_t>(size));
        BIO_free(bio);
        return id;
    }();
    return identity;
}

// What the stand-in's key decrypts the text to (RSA-OAEP, as the SHA-256 methods encrypt);
// nothing when it does not decrypt.
QByteArray decryptedWithOwnKey(const QByteArray& text) {
    EVP_PKEY_CTX* context = EVP_PKEY_CTX_new(ownIdentity().key, nullptr);
    QByteArray out;
    std::size_t length = 0;
    const auto* in = reinterpret_cast<const unsigned char*>(text.constData());
    const auto inLength = static_cast<std::size_t>(text.size());
    // The first EVP_PKEY_decrypt, with no output buffer, only reports the largest possible length.
    // The second writes the text and shrinks length to what was actually decrypted.
    if (context && EVP_PKEY_decrypt_init(context) == 1 &&
        EVP_PKEY_CTX_set_rsa_padding(context, RSA_PKCS1_OAEP_PADDING) == 1 &&
        EVP_PKEY_decrypt(context, nullptr, &length, in, inLength) == 1) {
        out.resize(static_cast<qsizetype>(length));
        if (EVP_PKEY_decrypt(context, reinterpret_cast<unsigned char*>(out.data()), &length, in,
                             inLength) == 1)
            out.resize(static_cast<qsizetype>(length));
        else
            out.clear();
    }
    EVP_PKEY_CTX_free(context);
    // A failed decrypt leaves errors on this thread's OpenSSL error queue. Clearing them keeps
    // later TLS calls on the thread from seeing them.
    ERR_clear_error();
    return out;
}

// XOR with the 20-byte scramble, repeating. Byte 21 is combined with kScramble[1]. Applying it
// twice gives the text back, so this both hides and recovers a password.
QByteArray xorScramble(QByteArray text) {
    for (qsizetype i = 0; i < text.size(); ++i)
        text[i] = static_cast<char>(text[i] ^ kScramble[i % kScramble.size()]);
    return text;
}

// A password as the SHA-256 methods send it, the text up to its NUL.
QByteArray upToNul(const QByteArray& text) {
    const qsizetype end = text.indexOf('\0');
    return end < 0 ? text : text.left(end);
}

// Always returns 32 bytes, the SHA-256 digest length.
QByteArray sha256(const QByteArray& text) {
    std::array<unsigned char, 32> digest{};
    unsigned int length = 0;
    EVP_Digest(text.constData(), static_cast<std::size_t>(text.size()), digest.data(), &length,
               EVP_sha256(), nullptr);
    return QByteArray(reinterpret_cast<const char*>(digest.data()), 32);
}

// The scramble of caching_sha2_password's fast path that the server expects for the password.
QByteArray fastScramble(const QByteArray& password) {
    // The result is SHA256(p) XOR SHA256(SHA256(SHA256(p)) + scramble). A client that sends
    // exactly this knows the password without sending it.
    const QByteArray first = sha256(password);
    const QByteArray salted = sha256(sha256(first) + kScramble);
    QByteArray out(32, '\0');
    for (int i = 0; i < 32; ++i) out[i] = static_cast<char>(first[i] ^ salted[i]);
    return out;
}

// Packets of the protocol over a plain socket or, once set up, over TLS.
class Channel {
  public:
    // The socket stays owned by serve, which closes it; the Channel frees only its TLS objects.
    explicit Channel(int socket) : socket_(socket) {}
    ~Channel() {
        if (ssl_) SSL_free(ssl_);
        if (context_) SSL_CTX_free(context_);
    }

    bool startTls(const std::string& certificate, const std::string& key) {
        context_ = SSL_CTX_new(TLS_server_method());
        if (!context_) return false;
        // An empty certificate path means the process's own self-signed identity; otherwise both
        // the chain and the key are read from PEM files.
        if (certificate.empty()) {
            if (SSL_CTX_use_certificate(context_, ownIdentity().certificate) != 1 ||
                SSL_CTX_use_PrivateKey(context_, ownIdentity().key) != 1)
                return false;
        } else if (SSL_CTX_use_certificate_chain_file(context_, certificate.c_str()) != 1 ||
                   SSL_CTX_use_PrivateKey_file(context_, key.c_str(), SSL_FILETYPE_PEM) != 1) {
            return false;
        }
        ssl_ = SSL_new(context_);
        SSL_set_fd(ssl_, socket_);
        // SSL_accept runs the handshake on the already open socket. From here on, ssl_ is set, so
        // read and writeAll go through TLS.
        return SSL_accept(ssl_) == 1;
    }

    void send(const QByteArray& payload) {
        QByteArray packet;
        // The header is a 3-byte little-endian length and a sequence number. A 300-byte payload
        // with sequence 2 gets 2C 01 00 02.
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
        // The header and then the payload are added to received, so the Record keeps every byte in
        // the order it came.
        received += header;
        const uint32_t size = static_cast<uint8_t>(header[0]) |
                              (static_cast<uint8_t>(header[1]) << 8) |
                              (static_cast<uint8_t>(header[2]) << 16);
        // The reply continues the client's numbering: after a packet numbered 3, the next send
        // uses 4.
        sequence_ = static_cast<uint8_t>(header[3]) + 1;
        // A zero length gives an empty payload and still counts as a packet.
        if (!readExactly(static_cast<int>(size), payload)) return false;
        received += payload;
        return true;
    }

    // Whatever else the client sends until it leaves.
    void drain(QByteArray& received) {
        char buffer[4096];
        for (;;) {
            // Stops at the client's close, at an error, or at the 15-second receive timeout that
            // serve sets.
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
        // A single read may return fewer bytes than asked, so it loops. Each read asks for at most
        // the bytes still missing, capped at the buffer size.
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
            // MSG_NOSIGNAL keeps a client that has already left from ending the process with
            // SIGPIPE.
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
    // Without kSsl in the greeting, a client that asks for TLS regardless is not taken onto it
    // (see talk).
    if (offerTls) capabilities |= kSsl;
    QByteArray g;
    g.append('\x0a');
    g.append("5.7.99-stand-in");
    g.append('\0');
    g.append("\x07\x00\x00\x00", 4);  // connection id
    // The scramble is sent in an 8-byte and a 12-byte part that together match kScramble.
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
    // The greeting names this method, but talk always follows the login with switchRequest to the
    // configured method.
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
        r.append(kScramble + '\0');
    return r;
}

QByteArray okPacket() {
    return QByteArray("\x00\x00\x00\x02\x00\x00\x00", 7);
}

QByteArray noStatements() {
    QByteArray e;
    e.append('\xff');
    append16(e, 1105);
    e.append("#HY000");
    e.append("The stand-in answers no statements");
    return e;
}

QByteArray accessDenied() {
    QByteArray e;
    e.append('\xff');
    append16(e, 1045);
    e.append("#28000");
    e.append("Access denied (stand-in)");
    return e;
}

// The method the stand-in asked for, played to its end: whether the client proved that it knows
// the accepted password.
bool authenticate(Channel& channel, StandInServer::Record& record,
                  const StandInServer::Options& options) {
    // A server takes the password itself over TLS and over its socket file, as secure ways in.
    const bool overTls = record.tlsEstablished || !options.unixSocket.empty();
    const QByteArray accepted = QByteArray::fromStdString(options.acceptedPassword);
    // Every answer after the switch is kept in record.answers, so reveals can examine it later.
    auto next = [&](QByteArray& answer) {
        if (!channel.receive(answer, record.received)) return false;
        record.answers.push_back(answer);
        return true;
    };
    // The last answer of a SHA-256 method: the password in clear over TLS or the socket file,
    // else encrypted with the stand-in's key after it was asked for it.
    auto proves = [&](const QByteArray& answer) {
        // An empty acceptedPassword never proves, so no one logs in.
        if (accepted.isEmpty()) return false;
        const QByteArray password =
            overTls ? upToNul(answer) : upToNul(xorScramble(decryptedWithOwnKey(answer)));
        return password == accepted;
    };
    auto answerKeyRequest = [&](QByteArray& answer, char request) {
        // Only an answer that is the single request byte counts as asking for the key. It is
        // answered with 0x01 and the PEM key, and the client's next answer replaces it. Any other
        // answer is already the password.
        if (answer != QByteArray(1, request)) return true;
        record.keyRequested = true;
        channel.send('\x01' + QByteArray::fromStdString(ownIdentity().publicPem));
        return next(answer);
    };
    QByteArray answer;
    if (!next(answer)) return false;
    const std::string& method = options.askedMethod;
    if (method == "caching_sha2_password") {
        // Only with fastLogin set, and only on an exact match of the scramble, is the client let
        // in without the full exchange.
        if (options.fastLogin && !accepted.isEmpty() && answer == fastScramble(accepted)) {
            channel.send(QByteArray("\x01\x03", 2));
            return true;
        }
        channel.send(QByteArray("\x01\x04", 2));  // full authentication
        // The order matters: read the answer to "full authentication", answer a key request if
        // there is one, then check the password.
        return next(answer) && answerKeyRequest(answer, '\x02') && proves(answer);
    }
    if (method == "sha256_password") return answerKeyRequest(answer, '\x01') && proves(answer);
    // mysql_clear_password, dialog and any other method never log in, though their answers are
    // recorded.
    return false;
}

}  // namespace

StandInServer::StandInServer(Options options) : options_(std::move(options)) {
    if (!options_.unixSocket.empty()) {
        listener_ = ::socket(AF_UNIX, SOCK_STREAM, 0);
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        // The path needs room for its NUL. address{} zeroes sun_path, so copying the characters
        // alone ends the string.
        if (options_.unixSocket.size() >= sizeof address.sun_path)
            throw std::runtime_error("the stand-in server's socket path is too long");
        std::copy(options_.unixSocket.begin(), options_.unixSocket.end(), address.sun_path);
        if (listener_ < 0 ||
            ::bind(listener_, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
            ::listen(listener_, 4) != 0)
            throw std::runtime_error("the stand-in server cannot listen");
        // The thread starts only once listen has succeeded, so serve never runs on a socket that
        // is not listening.
        thread_ = std::thread([this] { serve(); });
        return;
    }
    listener_ = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    // Port 0 lets the system choose a free port, which getsockname reads back into port_.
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
    // shutdown makes the blocking accept fail, so serve returns and join does not wait forever.
    thread_.join();
}

void StandInServer::serve() {
    for (;;) {
        const int socket = ::accept(listener_, nullptr, nullptr);
        // accept fails once the destructor has shut the listener down, which ends the thread.
        if (socket < 0) return;
        // A client that neither talks nor leaves does not hold the test up for long.
        timeval timeout{15, 0};
        ::setsockopt(socket, SOL_SOCKET, SO_RCVTIMEO, &timeout, sizeof timeout);
        talk(socket);
        ::close(socket);
        // talk has already stored last_; raising the count here wakes lastConnection only for a
        // fully recorded connection.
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
        // An SSL request is a bare 32-byte packet with kSsl set. That bit is 0x08 in the
        // capability's second byte, and shifting it by 8 gives 0x800.
        const bool sslRequest =
            packet.size() == 32 && (static_cast<uint8_t>(packet[1]) << 8 & kSsl) != 0;
        if (sslRequest) {
            record.tlsRequested = true;
            record.tlsEstablished =
                options_.offerTls && channel.startTls(options_.certificate, options_.key);
            // When TLS is not offered or fails, or no login follows it, the packet is cleared and
            // the connection ends without a login.
            if (!record.tlsEstablished || !channel.receive(packet, record.received)) packet.clear();
        }
        if (!packet.isEmpty()) {
            record.loginArrived = true;
            channel.send(switchRequest(options_.askedMethod));
            record.loggedIn = authenticate(channel, record, options_);
            channel.send(record.loggedIn ? okPacket() : accessDenied());
            // Statements after a login, until the client leaves.
            QByteArray statement;
            // A client that was not let in is not read further here; drain still collects whatever
            // it sends.
            while (record.loggedIn && channel.receive(statement, record.received))
                channel.send(noStatements());
            channel.drain(record.received);
        }
    }
    std::lock_guard lock(mutex_);
    // Each connection replaces the previous record.
    last_ = record;
}

bool StandInServer::Record::reveals(const std::string& password) const {
    const QByteArray wanted = QByteArray::fromStdString(password);
    if (received.contains(wanted)) return true;
    for (const QByteArray& answer : answers)
        if (xorScramble(answer).contains(wanted) ||
            xorScramble(decryptedWithOwnKey(answer)).contains(wanted) ||
            decryptedWithOwnKey(answer).contains(wanted))
            return true;
    return false;
}

std::string StandInServer::publicKeyPem() {
    return ownIdentity().publicPem;
}

StandInServer::Record StandInServer::lastConnection() {
    std::unique_lock lock(mutex_);
    // Waits up to 20 seconds for a connection served since the last call. With two served since
    // then, it returns at once with the second's record. On timeout it returns whatever last_
    // holds.
    done_.wait_for(lock, std::chrono::seconds(20),
                   [this] { return connectionsServed_ > connectionsWaitedFor_; });
    connectionsWaitedFor_ = connectionsServed_;
    return last_;
}

}  // namespace wadrin::test
