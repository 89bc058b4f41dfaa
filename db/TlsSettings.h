#pragma once

#include <QString>
#include <optional>

namespace wadrin {

// How much the connection asks of TLS, by the names MySQL clients use for them.
enum class SslMode {
    Disabled,        // never encrypted
    Preferred,       // encrypted when the server offers it
    Required,        // encrypted, or refused
    VerifyCa,        // and the server's certificate chains to a trusted CA
    VerifyIdentity,  // and names the host connected to
};

inline const QString kSslModeNames =
    QStringLiteral("DISABLED, PREFERRED, REQUIRED, VERIFY_CA, VERIFY_IDENTITY");

// The mode of one of the names above, in any letter case; nothing for another text.
std::optional<SslMode> sslModeFromName(const QString& name);
QString sslModeName(SslMode mode);

inline constexpr qsizetype kSha1Digits = 40;
inline constexpr qsizetype kSha256Digits = 64;

struct TlsSettings {
    SslMode mode = SslMode::Preferred;
    // A file of trusted CA certificates, or a folder of them named by their hashes (openssl
    // rehash); empty for the system's trusted CAs.
    QString ca;
    // The client's own certificate and key, for a server that asks for one.
    QString cert;
    QString key;
    // The fingerprint the server's certificate must have: lower-case hexadecimal digits without
    // colons, SHA-256 (64 digits) or SHA-1 (40); empty for none. A fingerprint asks for an
    // encrypted connection in every mode.
    QString fingerprint;
    // Whether the password may be sent as it is (mysql_clear_password, dialog) when the server
    // asks for it; only ever over a connection whose server was verified.
    bool allowClearTextPassword = false;
    // A PEM file with the server's RSA public key, for the SHA-256 login methods on a connection
    // without TLS: they encrypt the password with it and never ask the other end for a key.
    // Empty for none.
    QString serverPublicKey;
    // Why the settings as written cannot be used (a mode that is no mode, for example): every
    // opening fails with this text, so a mistyped setting never falls back on a weaker mode.
    QString unusable;
};

}  // namespace wadrin
