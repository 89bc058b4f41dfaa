#pragma once

#include <QByteArray>
#include <condition_variable>
#include <mutex>
#include <string>
#include <thread>

namespace wadrin::test {

// A stand-in for a database server, as a machine in the middle plays one: it greets in the MySQL
// protocol, with or without offering TLS, takes the login and then asks the client to switch to a
// password method of its choice (mysql_clear_password or dialog), and records what the client
// sent. It never lets anyone in. One connection at a time, on 127.0.0.1.
class StandInServer {
  public:
    struct Options {
        bool offerTls = false;
        // The certificate and key it offers TLS with, when it does.
        std::string certificate;
        std::string key;
        // The password method it asks for after the login.
        std::string askedMethod = "mysql_clear_password";
    };

    // What arrived on the last connection, after TLS was taken off.
    struct Record {
        bool connected = false;
        bool tlsRequested = false;  // the client asked to set up TLS
        bool tlsEstablished = false;
        bool loginArrived = false;  // the login packet (user name, database, password proof)
        QByteArray received;        // every byte the client sent, in clear
        bool contains(const std::string& text) const {
            return received.contains(QByteArray::fromStdString(text));
        }
    };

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
