#pragma once

#include <QString>

namespace wadrin {

// The fingerprint of the certificate a database server presents, in the form SslFingerprint
// takes (hexadecimal pairs separated by colons): SHA-256 where the client library compares such
// fingerprints, SHA-1 with older ones. The client library does not show the certificate of its
// own connection, so this reads it on a connection of its own that sets up TLS and ends before
// any login; nothing about the user or the password is sent. Raises Error with the reason when
// the server offers no TLS or does not answer.
struct ServerFingerprint {
    QString algorithm;  // "SHA-256" or "SHA-1"
    QString digits;
};
ServerFingerprint serverCertificateFingerprint(const QString& host, int port);

}  // namespace wadrin
