#pragma once

#include <QString>

#include "Errors.h"
#include "TlsSettings.h"

typedef struct st_mysql MYSQL;

namespace wadrin {

// What TLS came to on an open connection.
struct TlsState {
    QString protocol;  // for example TLSv1.3; empty when not encrypted
    QString cipher;
    // How the server proved who it is; empty when it was not verified.
    QString verification;
    bool encrypted() const { return !cipher.isEmpty(); }
};

// The client library does the TLS; these turn the settings into its options and its outcome
// into the program's messages. The server is named in every message as "host:port".
class TlsOptions {
  public:
    TlsOptions(const TlsSettings& settings, QString host, int port);

    // Sets the client's options on a handle before it connects. Raises DatabaseError for a file
    // that cannot be read or a setting this client library cannot honour.
    void apply(MYSQL* m) const;

    // The error for a connection attempt that the client refused with its TLS error.
    DatabaseError refusal(const char* clientMessage) const;

    // After connecting: what TLS came to. Raises DatabaseError when the mode asks for encryption
    // and the connection is not encrypted, which this client library lets through for a server
    // without TLS unless it verifies the server's certificate itself.
    TlsState state(MYSQL* m) const;

  private:
    QString serverName() const;
    QString trustedCas() const;
    DatabaseError refused(const QString& what) const;
    QString noEncryption() const;
    void requireReadable(const QString& key, const QString& path) const;

    TlsSettings settings_;
    QString host_;
    int port_;
};

}  // namespace wadrin
