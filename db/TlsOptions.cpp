/*
 * Turns the program's TLS settings for the database connection into client library options, checks
 * them, and words every refusal so that it names the server and the setting to change. apply()
 * runs on the handle before connecting: it refuses unusable settings, missing or unreadable files,
 * VERIFY_CA without a CA and a SHA-256 fingerprint on a client that compares SHA-1 only, then sets
 * keys, CA file or folder, TLS versions and fingerprint. loginPolicy() tells the login code what
 * it may do with the password, and refusal() turns a refused login or a client TLS message into an
 * error. state() reads, after connecting, what the connection got and refuses an unencrypted one
 * where encryption was asked for. Each error built here carries CR_SSL_CONNECTION_ERROR.
 */
#include "TlsOptions.h"

#include <errmsg.h>
#include <mysql.h>

#include <QFile>
#include <QFileInfo>
#include <string>
#include <utility>

#include "base/SettingKeys.h"

namespace wadrin {

namespace {

// TLS 1.0 and 1.1 are broken; every server version that offers TLS at all has 1.2.
const char kTlsVersions[] = "TLSv1.2,TLSv1.3";

// Connector/C before 3.4 compares fingerprints of SHA-1 only.
constexpr bool kClientChecksSha256Fingerprints = MARIADB_PACKAGE_VERSION_ID >= 30400;

// Encryption is asked for by the three strict modes, and by any fingerprint whatever the mode,
// since a fingerprint can only be checked on a TLS connection.
bool asksForEncryption(const TlsSettings& s) {
    return s.mode == SslMode::Required || s.mode == SslMode::VerifyCa ||
           s.mode == SslMode::VerifyIdentity || !s.fingerprint.isEmpty();
}

// The client's own prefix is dropped so that its message reads inside the program's parentheses; a
// message without the prefix passes unchanged.
QString withoutClientPrefix(const char* message) {
    QString text = QString::fromLocal8Bit(message);
    const QString prefix = QStringLiteral("TLS/SSL error: ");
    if (text.startsWith(prefix)) text.remove(0, prefix.size());
    return text;
}

}  // namespace

TlsOptions::TlsOptions(const TlsSettings& settings, QString host, int port)
    : settings_(settings), host_(std::move(host)), port_(port) {}

// A fact of the Connector/C headers the program was compiled against, fixed at build time.
bool TlsOptions::checksSha256Fingerprints() {
    return kClientChecksSha256Fingerprints;
}

// For host db1 and port 3306 this gives "db1:3306", the form every refusal names.
QString TlsOptions::serverName() const {
    return QStringLiteral("%1:%2").arg(host_).arg(port_);
}

QString TlsOptions::trustedCas() const {
    return settings_.ca.isEmpty() ? QStringLiteral("the system's trusted CAs")
                                  : QStringLiteral("the CA certificates in ") + settings_.ca;
}

// The single place refusals are built, so that all of them share the wording and the TLS
// connection error code.
DatabaseError TlsOptions::refused(const QString& what) const {
    return DatabaseError(
        QStringLiteral("Connection to the database server %1 refused: %2").arg(serverName(), what),
        CR_SSL_CONNECTION_ERROR);
}

// Names the setting that demanded encryption: the fingerprint key when a fingerprint is given,
// since it asks for TLS in any mode, else the mode key with its value.
QString TlsOptions::noEncryption() const {
    return QStringLiteral("it does not offer encryption, which %1 asks for")
        .arg(settings_.fingerprint.isEmpty()
                 ? setting_key::withValue(setting_key::kSslMode, sslModeName(settings_.mode))
                 : QString(setting_key::kSslFingerprint));
}

// An empty path means the setting is not given and passes; existence is checked before readability
// so that the message says which of the two failed.
void TlsOptions::requireReadable(const QString& key, const QString& path) const {
    if (path.isEmpty()) return;
    const QFileInfo info(path);
    if (!info.exists()) throw refused(QStringLiteral("%1 %2 does not exist").arg(key, path));
    if (!info.isReadable())
        throw refused(QStringLiteral("%1 %2 cannot be read by this user").arg(key, path));
}

// Must be called on the handle before it connects; a setting marked unusable stops here, before
// anything is given to the client.
void TlsOptions::apply(MYSQL* m) const {
    if (!settings_.unusable.isEmpty())
        throw DatabaseError(settings_.unusable, CR_SSL_CONNECTION_ERROR);
    // Set before the Disabled return, so that Disabled leaves host name verification off.
    const my_bool verifyIdentity = settings_.mode == SslMode::VerifyIdentity;
    mysql_optionsv(m, MYSQL_OPT_SSL_VERIFY_SERVER_CERT, &verifyIdentity);
    if (settings_.mode == SslMode::Disabled) return;

    // Files are checked first so that a missing or unreadable file is refused with the name of its
    // setting rather than as a handshake failure.
    requireReadable(setting_key::kSslCa, settings_.ca);
    requireReadable(setting_key::kSslCert, settings_.cert);
    requireReadable(setting_key::kSslKey, settings_.key);
    // Without a CA of its own the client checks the chain only together with the host name.
    if (settings_.mode == SslMode::VerifyCa && settings_.ca.isEmpty())
        throw refused(QStringLiteral("%1 VERIFY_CA needs %2, the hotel's CA certificate (or a "
                                     "folder of them); VERIFY_IDENTITY checks against the "
                                     "system's trusted CAs")
                          .arg(setting_key::kSslMode, setting_key::kSslCa));
    // A fingerprint of the SHA-256 length cannot be compared by an older client, so it is refused
    // instead of failing every handshake.
    if (settings_.fingerprint.size() == kSha256Digits && !kClientChecksSha256Fingerprints)
        throw refused(
            QStringLiteral("%1 is a SHA-256 fingerprint, and this client library (MariaDB "
                           "Connector/C " MARIADB_PACKAGE_VERSION
                           ") checks SHA-1 fingerprints only; give the server certificate's "
                           "SHA-1 fingerprint (openssl x509 -noout -fingerprint -sha1 -in "
                           "server-cert.pem), or its CA in %2")
                .arg(setting_key::kSslFingerprint, setting_key::kSslCa));

    // The client encrypts whenever one of these is given, a null for each that is not.
    const std::string key = settings_.key.toLocal8Bit().toStdString();
    // Empty settings become nulls through orNull below; the strings live until mysql_ssl_set has
    // been called.
    const std::string cert = settings_.cert.toLocal8Bit().toStdString();
    const std::string ca = settings_.ca.toLocal8Bit().toStdString();
    // A CA path that is a folder goes in as the capath argument and a file as the ca argument,
    // never both; the cipher list stays null.
    const bool caFolder = !ca.empty() && QFileInfo(settings_.ca).isDir();
    auto orNull = [](const std::string& s) { return s.empty() ? nullptr : s.c_str(); };
    mysql_ssl_set(m, orNull(key), orNull(cert), caFolder ? nullptr : orNull(ca),
                  caFolder ? ca.c_str() : nullptr, nullptr);
    // Limits the handshake to TLS 1.2 and 1.3.
    mysql_optionsv(m, MARIADB_OPT_TLS_VERSION, kTlsVersions);
    // The fingerprint option is set only when one is given, so an empty setting never becomes an
    // empty fingerprint to compare against.
    if (!settings_.fingerprint.isEmpty()) {
        const std::string fingerprint = settings_.fingerprint.toStdString();
        mysql_optionsv(m, MARIADB_OPT_TLS_PEER_FP, fingerprint.c_str());
    }
}

// VERIFY_CA counts only with a CA of its own, matching the refusal in apply(); VERIFY_IDENTITY may
// rely on the system's CAs, and a fingerprint verifies in any mode.
bool TlsOptions::verifiesServer() const {
    return settings_.mode == SslMode::VerifyIdentity ||
           (settings_.mode == SslMode::VerifyCa && !settings_.ca.isEmpty()) ||
           !settings_.fingerprint.isEmpty();
}

// Empty when the setting is not given; at most 64 KiB is read, and any problem text from
// rsaPublicKeyProblem refuses the file with that text.
std::string TlsOptions::serverPublicKey() const {
    const QString& path = settings_.serverPublicKey;
    if (path.isEmpty()) return {};
    requireReadable(setting_key::kServerPublicKey, path);
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        throw refused(QStringLiteral("%1 %2 cannot be read: %3")
                          .arg(setting_key::kServerPublicKey, path, file.errorString()));
    // A public key file is a few hundred bytes; anything much larger is not one.
    const std::string pem = file.read(64 * 1024).toStdString();
    if (const std::string problem = rsaPublicKeyProblem(pem); !problem.empty())
        throw refused(
            QStringLiteral("%1 %2 is no RSA public key of the server: %3")
                .arg(setting_key::kServerPublicKey, path, QString::fromStdString(problem)));
    return pem;
}

LoginPolicy TlsOptions::loginPolicy(const std::string& password) const {
    LoginPolicy policy;
    // Where the client verifies the certificate's host name or a fingerprint, it refuses a
    // server without TLS before the login itself; in the other modes that ask for encryption it
    // would log in unencrypted, so the program's first login method refuses such a server.
    policy.encryptBeforeLogin = asksForEncryption(settings_) &&
                                settings_.mode != SslMode::VerifyIdentity &&
                                settings_.fingerprint.isEmpty();
    // Tells the login code whether a password may go to this server through methods that need a
    // verified server.
    policy.serverVerified = verifiesServer();
    policy.clearTextAllowed = settings_.allowClearTextPassword;
    policy.password = password;
    policy.serverPublicKey = serverPublicKey();
    return policy;
}

// Each refusal kind gets its own wording; ClearText and None fall through to the clear-text
// message built after the switch.
DatabaseError TlsOptions::refusal(const LoginPolicy& policy) const {
    const QString mode = setting_key::withValue(setting_key::kSslMode, sslModeName(settings_.mode));
    const QString method = QString::fromStdString(policy.refusedMethod);
    switch (policy.refusal) {
        case LoginPolicy::Refusal::NoTls:
            return refused(noEncryption());
        case LoginPolicy::Refusal::DialogQuestion:
            return refused(QStringLiteral("it asks, through the method %1, a question other "
                                          "than the password, which the program cannot answer")
                               .arg(method));
        case LoginPolicy::Refusal::Unproven:
            return refused(
                QStringLiteral(
                    "it asks for the password through the login method %1, which would give the "
                    "password to whoever answers at this address; the program gives it only to a "
                    "server that proves who it is. Here %2. Verify the server (%3)%4, or give "
                    "the account a login method that needs neither, such as ed25519 (see "
                    "SECURITY.md)")
                    .arg(method == QLatin1String("caching_sha2_password")
                             ? method + QStringLiteral(" (its full authentication)")
                             : method,
                         policy.refusedOverTls
                             ? mode + QStringLiteral(" does not verify the server's certificate")
                             : QStringLiteral("the connection has no TLS and [Database] %1 gives "
                                              "no key of the server")
                                   .arg(setting_key::kServerPublicKey),
                         verifiedModes(),
                         policy.refusedOverTls
                             ? QString()
                             : QStringLiteral(", give its RSA public key in [Database] %1")
                                   .arg(setting_key::kServerPublicKey)));
        // The allowed methods come as one comma-separated list, spaced here for reading.
        case LoginPolicy::Refusal::NotAllowed:
            return refused(
                QStringLiteral("it asks for a login method that the program does not use; it "
                               "logs in with %1 only: give the account one of these, such as "
                               "ed25519 (see SECURITY.md)")
                    .arg(QString::fromLatin1(loginMethodsAllowed())
                             .replace(u',', QStringLiteral(", "))));
        case LoginPolicy::Refusal::PublicKeyFailed:
            return refused(
                QStringLiteral("the password cannot be encrypted for the login method "
                               "%1 with the key in %2 %3 (is the password too long "
                               "for the key?)")
                    .arg(method, setting_key::kServerPublicKey, settings_.serverPublicKey));
        case LoginPolicy::Refusal::ClearText:
        case LoginPolicy::Refusal::None:
            break;
    }
    // The first reason that holds is given: an unverified server, then clear text not allowed,
    // else a verified and allowed server on a connection without encryption.
    QString why;
    if (!verifiesServer())
        why = mode + QStringLiteral(" does not verify the server");
    else if (!settings_.allowClearTextPassword)
        why = mode + QStringLiteral(" verifies the server, but %1 is not true")
                         .arg(setting_key::kAllowClearTextPassword);
    else
        why = QStringLiteral("the connection is not encrypted");
    // The placeholders appear out of order in the text; the multi-argument arg() fills them by
    // number, so why (%2) ends up at the end of the message.
    return refused(
        QStringLiteral("it asks for the password in clear text (method %1), which the program "
                       "sends only over a connection whose server is verified (%3) and where "
                       "[Database] %4=true allows it; here %2")
            .arg(method, why, verifiedModes(), setting_key::kAllowClearTextPassword));
}

QString TlsOptions::verifiedModes() const {
    return QStringLiteral("%1 VERIFY_IDENTITY, VERIFY_CA with %2, or %3")
        .arg(setting_key::kSslMode, setting_key::kSslCa, setting_key::kSslFingerprint);
}

// Example: VERIFY_IDENTITY without a CA to host db1 gives "TLS verified (CA the system's trusted
// CAs, host db1)"; an encrypted state without verification text gives "TLS not verified".
QString TlsOptions::protectionOf(const TlsState& state) const {
    if (!state.encrypted()) return QStringLiteral("no TLS");
    if (state.verification.isEmpty()) return QStringLiteral("TLS not verified");
    QStringList proofs;
    if (settings_.mode == SslMode::VerifyIdentity)
        proofs << QStringLiteral("CA %1, host %2")
                      .arg(settings_.ca.isEmpty() ? QStringLiteral("the system's trusted CAs")
                                                  : settings_.ca,
                           host_);
    else if (!settings_.ca.isEmpty())
        proofs << QStringLiteral("CA ") + settings_.ca;
    if (!settings_.fingerprint.isEmpty())
        proofs << QStringLiteral("fingerprint ") + settings_.fingerprint;
    return QStringLiteral("TLS verified (%1)").arg(proofs.join(QStringLiteral("; ")));
}

// The client's message is matched from the most specific to the least: the certificate-validation
// message also contains "certificate", so it must be tested before the general certificate case.
DatabaseError TlsOptions::refusal(const char* clientMessage) const {
    const QString message = withoutClientPrefix(clientMessage);
    QString what;
    if (message.contains(QLatin1String("server does not support it")))
        what = noEncryption();
    else if (message.contains(QLatin1String("Fingerprint verification")))
        what = QStringLiteral("its certificate does not have the fingerprint in SslFingerprint");
    else if (message.contains(QLatin1String("Validation of SSL server certificate")))
        what = QStringLiteral("its certificate does not name the host %1").arg(host_);
    else if (message.contains(QLatin1String("certificate")))
        what = QStringLiteral("its certificate does not verify against ") + trustedCas();
    else
        what = QStringLiteral("TLS failed");
    return refused(what + QStringLiteral(" (") + message + u')');
}

// Protocol is read only when a cipher shows the connection is encrypted; an unencrypted connection
// where encryption was asked for is refused here, after connecting.
TlsState TlsOptions::state(MYSQL* m) const {
    TlsState s;
    if (const char* cipher = mysql_get_ssl_cipher(m)) s.cipher = QString::fromLatin1(cipher);
    const char* protocol = nullptr;
    if (s.encrypted() && mariadb_get_infov(m, MARIADB_CONNECTION_TLS_VERSION, &protocol) == 0 &&
        protocol)
        s.protocol = QString::fromLatin1(protocol);
    if (!s.encrypted()) {
        if (asksForEncryption(settings_)) throw refused(noEncryption());
        s.protection = protectionOf(s);
        return s;
    }
    // The verification text lists the checks that the settings given in apply() made the client
    // perform, fingerprint first; it stays empty when none were set, which protectionOf reports as
    // unverified.
    QStringList proofs;
    if (!settings_.fingerprint.isEmpty())
        proofs << QStringLiteral("its certificate has the fingerprint in SslFingerprint");
    if (settings_.mode == SslMode::VerifyIdentity)
        proofs << QStringLiteral("its certificate chains to %1 and names the host %2")
                      .arg(trustedCas(), host_);
    else if (!settings_.ca.isEmpty())
        proofs << QStringLiteral("its certificate chains to ") + trustedCas();
    s.verification = proofs.join(QStringLiteral("; "));
    s.protection = protectionOf(s);
    return s;
}

}  // namespace wadrin
