/*
 * Reads the certificate a database server presents by speaking just enough of the server's
 * handshake. readPacket takes the greeting, greetingCapabilities checks that TLS is offered, and
 * tlsRequest asks to switch to TLS. The socket then runs the TLS handshake and is aborted once the
 * peer certificate is in hand. Every wait is bounded by kWaitMilliseconds, and each failing step
 * raises Error with its reason.
 */
#include "app/commands/ServerCertificate.h"

#include <QCryptographicHash>
#include <QSslCertificate>
#include <QSslConfiguration>
#include <QSslSocket>

#include "base/Error.h"
#include "db/TlsOptions.h"

namespace wadrin {

namespace {

constexpr int kWaitMilliseconds = 10000;
// Capabilities of the protocol's greeting and of the client's request to set up TLS.
constexpr quint32 kLongPassword = 1;
constexpr quint32 kProtocol41 = 0x200;
constexpr quint32 kSsl = 0x800;
constexpr quint32 kSecureConnection = 0x8000;
constexpr quint8 kLatin1 = 8;

// A packet is a four-byte header, whose first three bytes give the payload length in little-endian
// order, followed by the payload. The fourth header byte is read but not used. Returns an empty
// array when a wait times out. Example: header 4a 00 00 00 gives a payload of 74 bytes.
QByteArray readPacket(QSslSocket& socket) {
    QByteArray header;
    while (header.size() < 4) {
        if (socket.bytesAvailable() == 0 && !socket.waitForReadyRead(kWaitMilliseconds)) return {};
        header += socket.read(4 - header.size());
    }
    const int size = static_cast<quint8>(header[0]) | (static_cast<quint8>(header[1]) << 8) |
                     (static_cast<quint8>(header[2]) << 16);
    QByteArray payload;
    while (payload.size() < size) {
        if (socket.bytesAvailable() == 0 && !socket.waitForReadyRead(kWaitMilliseconds)) return {};
        payload += socket.read(size - payload.size());
    }
    return payload;
}

// The greeting's capabilities: after the protocol version, the server's version text, the
// connection id, eight bytes of the challenge and a filler come the lower two bytes.
quint32 greetingCapabilities(const QByteArray& greeting) {
    const qsizetype versionEnd = greeting.indexOf('\0', 1);
    // Example: a version text in bytes 1 to 6, with its zero at byte 7, puts the capabilities at 7
    // + 14 = 21 and 22. A missing zero or a greeting too short gives 0, which has no kSsl bit.
    const qsizetype at = versionEnd + 1 + 4 + 8 + 1;
    if (versionEnd < 0 || greeting.size() < at + 2) return 0;
    return static_cast<quint8>(greeting[at]) | (static_cast<quint8>(greeting[at + 1]) << 8);
}

QByteArray tlsRequest() {
    const quint32 flags = kLongPassword | kProtocol41 | kSsl | kSecureConnection;
    // 32 bytes: four of capability flags in little-endian order, four of the largest packet size,
    // one of the character set, and zeros after them.
    QByteArray payload(32, '\0');
    for (int i = 0; i < 4; ++i) payload[i] = static_cast<char>((flags >> (8 * i)) & 0xff);
    payload[6] = 0x00;  // the largest packet: 16 MB
    payload[7] = 0x01;
    payload[8] = static_cast<char>(kLatin1);
    // The header carries the length 32 in its first three bytes, as readPacket reads them, and 1
    // in the byte readPacket skips.
    const char header[4] = {32, 0, 0, 1};
    return QByteArray(header, 4) + payload;
}

}  // namespace

ServerFingerprint serverCertificateFingerprint(const QString& host, int port) {
    QSslSocket socket;
    QSslConfiguration configuration = socket.sslConfiguration();
    // Only read: whether the certificate is to be trusted is the settings' business.
    configuration.setPeerVerifyMode(QSslSocket::VerifyNone);
    socket.setSslConfiguration(configuration);
    socket.connectToHost(host, static_cast<quint16>(port));
    if (!socket.waitForConnected(kWaitMilliseconds))
        throw Error(QStringLiteral("no connection: ") + socket.errorString());
    const QByteArray greeting = readPacket(socket);
    if (greeting.isEmpty()) throw Error(QStringLiteral("the server sent no greeting"));
    if ((greetingCapabilities(greeting) & kSsl) == 0)
        throw Error(QStringLiteral("the server does not offer TLS"));
    // The request goes in clear before the handshake starts; the server switches to TLS only after
    // it.
    socket.write(tlsRequest());
    socket.startClientEncryption();
    if (!socket.waitForEncrypted(kWaitMilliseconds))
        throw Error(QStringLiteral("TLS failed: ") + socket.errorString());
    const QSslCertificate certificate = socket.peerCertificate();
    // Aborted as soon as the certificate is read, before any login packet is sent.
    socket.abort();
    if (certificate.isNull()) throw Error(QStringLiteral("the server presented no certificate"));
    // The digest algorithm follows TlsOptions, so the printed fingerprint is of the kind
    // SslFingerprint is compared with.
    const bool sha256 = TlsOptions::checksSha256Fingerprints();
    const QByteArray digest =
        certificate.digest(sha256 ? QCryptographicHash::Sha256 : QCryptographicHash::Sha1);
    // toHex(':') writes each byte as two hex digits, joined by colons.
    return {sha256 ? QStringLiteral("SHA-256") : QStringLiteral("SHA-1"),
            QString::fromLatin1(digest.toHex(':'))};
}

}  // namespace wadrin
