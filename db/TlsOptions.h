#pragma once

#include <QString>
#include <string>

#include "Errors.h"
#include "LoginMethods.h"
#include "TlsSettings.h"

typedef struct st_mysql MYSQL;

namespace wadrin {

// What TLS came to on an open connection.
struct TlsState {
    QString protocol;  // for example TLSv1.3; empty when not encrypted
    QString cipher;
    // How the server proved who it is; empty when it was not verified.
    QString verification;
    // The protection in a few words: "TLS verified (CA ..., host ...)", "TLS not verified" or
    // "no TLS".
    QString protection;
    bool encrypted() const { return !cipher.isEmpty(); }
};

// The client library does the TLS; these turn the settings into its options and its outcome
// into the program's messages. The server is named in every message as "host:port".
class TlsOptions {
  public:
    TlsOptions(const TlsSettings& settings, QString host, int port);

    // Whether this client library compares SHA-256 fingerprints; SHA-1 ones otherwise.
    static bool checksSha256Fingerprints();

    // Sets the client's options on a handle before it connects. Raises DatabaseError for a file
    // that cannot be read or a setting this client library cannot honour.
    void apply(MYSQL* m) const;

    // What the login may do on a connection with these settings, and the password it uses. Reads
    // the server's key of ServerPublicKey; raises DatabaseError naming the file when it cannot be
    // read or holds no RSA public key.
    LoginPolicy loginPolicy(const std::string& password) const;

    // The error for a connection attempt that the client refused with its TLS error.
    DatabaseError refusal(const char* clientMessage) const;
    // The error for a connection attempt that one of the program's login methods refused.
    DatabaseError refusal(const LoginPolicy& policy) const;

    // After connecting: what TLS came to. Raises DatabaseError when the mode asks for encryption
    // and the connection is not encrypted, which this client library lets through for a server
    // without TLS unless it verifies the server's certificate itself.
    TlsState state(MYSQL* m) const;

  private:
    QString serverName() const;
    QString trustedCas() const;
    DatabaseError refused(const QString& what) const;
    QString noEncryption() const;
    bool verifiesServer() const;
    QString protectionOf(const TlsState& state) const;
    void requireReadable(const QString& key, const QString& path) const;
    std::string serverPublicKey() const;
    QString verifiedModes() const;

    TlsSettings settings_;
    QString host_;
    int port_;
};

}  // namespace wadrin
