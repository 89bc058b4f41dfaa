#pragma once

#include <QByteArray>
#include <condition_variable>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace wadrin::test {

// A stand-in for a database server, as a machine in the middle plays one: it greets in the MySQL
// protocol, with or without offering TLS, takes the login and then asks the client to switch to a
// password method of its choice (mysql_clear_password, dialog, sha256_password or
// caching_sha2_password), and records what the client sent. For the SHA-256 methods it plays the
// server's part: caching_sha2_password's fast path fails ("full authentication"), and a request
// for the server's key is answered with the stand-in's own RSA key. It lets in only a client that
// proves it knows acceptedPassword, and then answers every statement with an error. One
// connection at a time, on 127.0.0.1.
class StandInServer {
  public:
    struct Options {
        bool offerTls = false;
        // The certificate and key it offers TLS with, when it does; empty for a self-signed
        // certificate of its own (for 127.0.0.1, with its own RSA key).
        std::string certificate = {};
        std::string key = {};
        // The password method it asks for after the login.
        std::string askedMethod = "mysql_clear_password";
        // The password it lets in with; empty to let no one in.
        std::string acceptedPassword = {};
        // Whether caching_sha2_password's fast path lets in a client whose scramble is right for
        // acceptedPassword (a server that holds the account's digest in its cache).
        bool fastLogin = false;
        // A socket file to listen on, as a server on the same machine does; empty for
        // 127.0.0.1 and a port of its own.
        std::string unixSocket = {};
    };

    // What arrived on the last connection, after TLS was taken off.
    struct Record {
        bool connected = false;
        bool tlsRequested = false;  // the client asked to set up TLS
        bool tlsEstablished = false;
        bool loginArrived = false;  // the login packet (user name, database, password proof)
        QByteArray received;        // every byte the client sent, in clear
        // The client's answers after the switch of method, each packet's payload.
        std::vector<QByteArray> answers;
        bool keyRequested = false;  // the client asked for the server's RSA key
        bool loggedIn = false;      // the stand-in let the client in
        bool contains(const std::string& text) const {
            return received.contains(QByteArray::fromStdString(text));
        }
        // Whether the password can be read from what the client sent: in clear, XOR the
        // scramble, or encrypted with the stand-in's own RSA key.
        bool reveals(const std::string& password) const;
    };

    // The stand-in's RSA public key in PEM form (-----BEGIN PUBLIC KEY-----), the one it hands
    // out when asked for the server's key; the same for every stand-in of the process.
    static std::string publicKeyPem();

    explicit StandInServer(Options options);
    ~StandInServer();
    StandInServer(const StandInServer&) = delete;
    StandInServer& operator=(const StandInServer&) = delete;

    int port() const { return port_; }
    // The record of the last connection, once the client has left it (or after a few seconds).
    Record lastConnection();

  private:
    void serve();
    void talk(int socket);

    Options options_;
    int listener_ = -1;
    int port_ = 0;
    std::thread thread_;
    std::mutex mutex_;
    std::condition_variable done_;
    int connectionsServed_ = 0;
    int connectionsWaitedFor_ = 0;
    Record last_;
};

}  // namespace wadrin::test
