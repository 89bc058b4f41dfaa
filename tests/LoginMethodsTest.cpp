// The login methods a server may ask for: a stand-in answers in the server's place, as a machine
// in the middle on the hotel network would, asks for each method that can give the password away
// and tries to recover the password from what it receives. The password reaches only a server
// that proves who it is. And a real account of ed25519 posts with a verified server and without.
#include <gtest/gtest.h>

#include <QFile>
#include <QTemporaryDir>
#include <string>

#include "db/Connection.h"
#include "db/Errors.h"
#include "support/ProgramRunner.h"
#include "support/RestrictedUser.h"
#include "support/StandInServer.h"
#include "support/TestDatabase.h"
#include "support/ThreeRoomHotel.h"

using namespace wadrin;
using test::StandInServer;
using test::TestServer;

namespace {

const std::string kPassword = "Pw-for-the-proven-only-9";
const std::string kNoStatements = "The stand-in answers no statements";

// One SslMode with the CA file; an empty ca, used by the modes that do not verify, gives an empty
// path.
TlsSettings tlsOf(SslMode mode, const std::string& ca = {}) {
    TlsSettings tls;
    tls.mode = mode;
    tls.ca = QString::fromStdString(ca);
    // Where the clear-text methods are refused, the missing proof refuses them, not the setting.
    tls.allowClearTextPassword = true;
    return tls;
}

// Every colon goes, so "AB:CD:EF" becomes "ABCDEF".
std::string withoutColons(std::string fingerprint) {
    std::erase(fingerprint, ':');
    return fingerprint;
}

TlsSettings pinOf(const TestServer& server) {
    TlsSettings pin = tlsOf(SslMode::Required);
    pin.fingerprint = QString::fromStdString(withoutColons(server.tlsSha1)).toLower();
    return pin;
}

// The error of a connection to the stand-in with the settings; empty when it opened.
std::string connectTo(const StandInServer& standIn, const TlsSettings& tls) {
    ConnectionSettings settings;
    settings.server = QStringLiteral("127.0.0.1");
    settings.port = standIn.port();
    settings.userName = QStringLiteral("wadrin");
    settings.password = QString::fromStdString(kPassword);
    settings.database.clear();
    settings.tls = tls;
    Connection connection;
    connection.configure(settings);
    // Only a DatabaseError is caught; its message is what the cases compare.
    try {
        connection.open();
    } catch (const DatabaseError& e) {
        return e.message().toStdString();
    }
    return {};
}

std::string refusedBy(const StandInServer& standIn, const std::string& why) {
    return "Connection to the database server 127.0.0.1:" + std::to_string(standIn.port()) +
           " refused: " + why;
}

// These two methods get their own refusal, naming the method and the proofs that would let it
// through, while the clear-text methods are refused in one line.
bool isSha256Method(const std::string& method) {
    return method == "sha256_password" || method == "caching_sha2_password";
}

// The stand-in's public key in a file, for ServerPublicKey.
class KeyFile {
  public:
    // The file lives in a temporary folder that the object owns, so it lasts exactly as long as
    // the KeyFile; if the open fails, no file is written but path() still names it.
    explicit KeyFile(const std::string& pem) {
        QFile file(path());
        if (file.open(QIODevice::WriteOnly)) file.write(QByteArray::fromStdString(pem));
    }
    QString path() const { return folder_.filePath(QStringLiteral("server-public-key.pem")); }

  private:
    QTemporaryDir folder_;
};

// Every mode against a stand-in without TLS and one with a self-signed certificate, for each
// method that can give the password away: nothing it receives gives the password back, and the
// refusal names the method and what would prove the server.
TEST(LoginMethods, AStandInRecoversThePasswordUnderNoMode) {
    const TestServer& server = TestServer::get();
    const std::string ca = server.tlsCa;
    struct Case {
        const char* mode;
        TlsSettings tls;
        bool offerTls;
        bool login;           // a login packet arrives
        std::string refusal;  // when no login arrives: what stops it
    };
    const std::string noTls = "it does not offer encryption, which ";
    // DISABLED and PREFERRED always send a login, REQUIRED sends one only when TLS is offered, and
    // VERIFY_CA, VERIFY_IDENTITY and the pin send none, with or without TLS.
    const Case cases[] = {
        {"DISABLED", tlsOf(SslMode::Disabled), false, true, ""},
        {"DISABLED", tlsOf(SslMode::Disabled), true, true, ""},
        {"PREFERRED", tlsOf(SslMode::Preferred), false, true, ""},
        {"PREFERRED", tlsOf(SslMode::Preferred), true, true, ""},
        {"REQUIRED", tlsOf(SslMode::Required), false, false, noTls + "SslMode REQUIRED asks for"},
        {"REQUIRED", tlsOf(SslMode::Required), true, true, ""},
        {"VERIFY_CA", tlsOf(SslMode::VerifyCa, ca), false, false,
         noTls + "SslMode VERIFY_CA asks for"},
        {"VERIFY_CA", tlsOf(SslMode::VerifyCa, ca), true, false,
         "its certificate does not verify against the CA certificates in " + ca},
        {"VERIFY_IDENTITY", tlsOf(SslMode::VerifyIdentity, ca), false, false,
         noTls + "SslMode VERIFY_IDENTITY asks for"},
        {"VERIFY_IDENTITY", tlsOf(SslMode::VerifyIdentity, ca), true, false,
         "its certificate does not verify against the CA certificates in " + ca},
        {"a pin", pinOf(server), false, false, noTls + "SslFingerprint asks for"},
        {"a pin", pinOf(server), true, false,
         "its certificate does not have the fingerprint in SslFingerprint"},
    };
    for (const Case& c : cases) {
        for (const std::string method :
             {"sha256_password", "caching_sha2_password", "mysql_clear_password", "dialog"}) {
            SCOPED_TRACE(std::string(c.mode) + (c.offerTls ? ", self-signed TLS, " : ", no TLS, ") +
                         method);
            StandInServer standIn(
                {.offerTls = c.offerTls, .askedMethod = method, .acceptedPassword = kPassword});
            const std::string error = connectTo(standIn, c.tls);
            const StandInServer::Record record = standIn.lastConnection();
            ASSERT_TRUE(record.connected);
            EXPECT_EQ(record.loginArrived, c.login);
            EXPECT_FALSE(record.reveals(kPassword));
            EXPECT_FALSE(record.loggedIn);
            EXPECT_FALSE(record.keyRequested);
            EXPECT_EQ(error.find(kPassword), std::string::npos) << error;

            // The case's reason stands only when no login arrived; otherwise the method chooses it
            // below.
            std::string why = c.refusal;
            // TLS is in use only when offered and the mode is not DISABLED: PREFERRED with
            // offerTls is overTls, DISABLED with offerTls is not.
            const bool overTls = c.offerTls && c.tls.mode != SslMode::Disabled;
            // Over TLS the error blames the unverified certificate, without TLS the missing
            // ServerPublicKey; the advice to give a key appears only without TLS, and ed25519 is
            // named in both.
            if (c.login && isSha256Method(method)) {
                why = "it asks for the password through the login method " + method;
                EXPECT_NE(error.find(overTls ? "Here SslMode " + std::string(c.mode) +
                                                   " does not verify the server's certificate"
                                             : std::string("Here the connection has no TLS and "
                                                           "[Database] ServerPublicKey gives no "
                                                           "key of the server")),
                          std::string::npos)
                    << error;
                EXPECT_EQ(error.find("give its RSA public key in [Database] ServerPublicKey") !=
                              std::string::npos,
                          !overTls)
                    << error;
                EXPECT_NE(error.find("such as ed25519"), std::string::npos) << error;
            } else if (c.login) {
                // The clear-text methods are refused whenever a login arrives, whether TLS is in
                // use or not.
                why = "it asks for the password in clear text (method " + method + ")";
            }
            EXPECT_EQ(error.rfind(refusedBy(standIn, why), 0), 0u) << error;
            // The fast path's scramble reveals nothing and goes to any server.
            if (c.login && method == "caching_sha2_password") {
                // Its first answer must be 32 bytes long, the length of a SHA-256 digest.
                ASSERT_FALSE(record.answers.empty());
                EXPECT_EQ(record.answers.front().size(), 32);
            }
        }
    }
}

// The password goes where the server proved itself: over TLS whose certificate verified, or
// without TLS encrypted with the key the administrator gave; and caching_sha2_password's fast
// path logs in everywhere.
TEST(LoginMethods, AProvenServerOrTheFastPathLetsTheLoginThrough) {
    const TestServer& server = TestServer::get();
    // The CA's path up to and including its last slash, e.g. "/certs/ca.pem" gives "/certs/"; the
    // server's own certificate and key are taken from that folder. With no slash, npos plus one
    // wraps to zero and the folder is empty.
    const std::string folder = server.tlsCa.substr(0, server.tlsCa.rfind('/') + 1);
    const KeyFile standInKey(StandInServer::publicKeyPem());
    auto withKey = [&](TlsSettings tls) {
        tls.serverPublicKey = standInKey.path();
        return tls;
    };
    struct Case {
        std::string what;
        TlsSettings tls;
        StandInServer::Options standIn;
        bool loggedIn;        // else refused, revealing nothing
        std::string refusal;  // the start of what the refusal says after "refused: "
    };
    const std::string sha256 = "sha256_password";
    const std::string sha2 = "caching_sha2_password";
    const std::string unproven = "it asks for the password through the login method ";
    const std::string realCert = folder + "server-cert.pem";
    const std::string realKey = folder + "server-key.pem";
    // The key proves the server only where there is no TLS: over unverified TLS the full
    // authentication is refused, key or not; the real certificate passes VERIFY_CA and the pin;
    // the fast path logs in without any proof; and unknown methods are refused with the list of
    // those the program uses.
    const Case cases[] = {
        {"the server's key, DISABLED",
         withKey(tlsOf(SslMode::Disabled)),
         {.askedMethod = sha256, .acceptedPassword = kPassword},
         true,
         ""},
        {"the server's key, PREFERRED without TLS",
         withKey(tlsOf(SslMode::Preferred)),
         {.askedMethod = sha2, .acceptedPassword = kPassword},
         true,
         ""},
        {"the server's key does not make unverified TLS proven",
         withKey(tlsOf(SslMode::Preferred)),
         {.offerTls = true, .askedMethod = sha256, .acceptedPassword = kPassword},
         false,
         unproven + sha256},
        {"the server's key, REQUIRED over unverified TLS",
         withKey(tlsOf(SslMode::Required)),
         {.offerTls = true, .askedMethod = sha2, .acceptedPassword = kPassword},
         false,
         unproven + sha2 + " (its full authentication)"},
        {"VERIFY_CA with the server's certificate",
         tlsOf(SslMode::VerifyCa, server.tlsCa),
         {.offerTls = true,
          .certificate = realCert,
          .key = realKey,
          .askedMethod = sha2,
          .acceptedPassword = kPassword},
         true,
         ""},
        {"a pin of the server's certificate",
         pinOf(server),
         {.offerTls = true,
          .certificate = realCert,
          .key = realKey,
          .askedMethod = sha256,
          .acceptedPassword = kPassword},
         true,
         ""},
        {"the fast path without TLS",
         tlsOf(SslMode::Disabled),
         {.askedMethod = sha2, .acceptedPassword = kPassword, .fastLogin = true},
         true,
         ""},
        {"the fast path over unverified TLS",
         tlsOf(SslMode::Required),
         {.offerTls = true, .askedMethod = sha2, .acceptedPassword = kPassword, .fastLogin = true},
         true,
         ""},
        {"a method the program does not use",
         withKey(tlsOf(SslMode::Preferred)),
         {.askedMethod = "mysql_old_password", .acceptedPassword = kPassword},
         false,
         "it asks for a login method that the program does not use; it logs in with "
         "mysql_native_password, client_ed25519, sha256_password, caching_sha2_password, "
         "mysql_clear_password, dialog only"},
        {"another method the program does not use",
         tlsOf(SslMode::Preferred),
         {.askedMethod = "auth_gssapi_client", .acceptedPassword = kPassword},
         false,
         "it asks for a login method that the program does not use"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        StandInServer standIn(c.standIn);
        const std::string error = connectTo(standIn, c.tls);
        const StandInServer::Record record = standIn.lastConnection();
        ASSERT_TRUE(record.loginArrived);
        EXPECT_EQ(record.loggedIn, c.loggedIn);
        EXPECT_FALSE(record.keyRequested);
        if (c.loggedIn) {
            // In, and the first statement after the login met the stand-in's error.
            EXPECT_NE(error.find(kNoStatements), std::string::npos) << error;
        } else {
            EXPECT_FALSE(record.reveals(kPassword));
            EXPECT_EQ(error.rfind(refusedBy(standIn, c.refusal), 0), 0u) << error;
        }
        EXPECT_EQ(error.find(kPassword), std::string::npos) << error;
    }
}

// A key file that cannot be used stops the connection before it starts, naming the file.
TEST(LoginMethods, AServerKeyThatCannotBeUsedStopsTheConnectionNamingIt) {
    // Three files: one never written, one with only a certificate's PEM markers, and one with a
    // public key that is not RSA.
    QTemporaryDir folder;
    const QString missing = folder.filePath(QStringLiteral("missing.pem"));
    const QString notAKey = folder.filePath(QStringLiteral("certificate.pem"));
    QFile file(notAKey);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("-----BEGIN CERTIFICATE-----\nMIIB\n-----END CERTIFICATE-----\n");
    file.close();
    const QString notRsa = folder.filePath(QStringLiteral("ec.pem"));
    QFile ec(notRsa);
    ASSERT_TRUE(ec.open(QIODevice::WriteOnly));
    // An EC public key (P-256).
    ec.write(
        "-----BEGIN PUBLIC KEY-----\n"
        "MFkwEwYHKoZIzj0CAQYIKoZIzj0DAQcDQgAEs11dNCqJVHY7kEHT3Kq5SzmkPNdc\n"
        "OAoMAdIPEz46+aoWZiH9ZXrq1X0ku9LSYi9JBtoW8TUfllOy8EyvMW0T8g==\n"
        "-----END PUBLIC KEY-----\n");
    ec.close();
    struct Case {
        QString path;
        std::string why;
    };
    const Case cases[] = {
        {missing, "ServerPublicKey " + missing.toStdString() + " does not exist"},
        {notAKey, "ServerPublicKey " + notAKey.toStdString() +
                      " is no RSA public key of the server: it holds no public key in PEM form"},
        {notRsa, "ServerPublicKey " + notRsa.toStdString() +
                     " is no RSA public key of the server: its public key cannot be read as an "
                     "RSA key"},
    };
    StandInServer standIn({.askedMethod = "sha256_password", .acceptedPassword = kPassword});
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path.toStdString());
        TlsSettings tls = tlsOf(SslMode::Disabled);
        tls.serverPublicKey = c.path;
        const std::string error = connectTo(standIn, tls);
        EXPECT_EQ(error.rfind(refusedBy(standIn, c.why), 0), 0u) << error;
    }
}

// 15:00, after the window that closes at 14:05 by the hotel's clock, so --post-missed finds a day
// to post.
const QString kAfterTheWindow = QStringLiteral("2023-03-14 15:00:00");

// An account of ed25519 logs in without any proof of the server, since the method never reveals
// the password, and with TLS verified.
TEST(LoginMethods, AnEd25519AccountPostsWithAndWithoutAVerifiedServer) {
    const TestServer& server = TestServer::get();
    struct Case {
        const char* mode;
        QByteArray settings;
    };
    const Case cases[] = {
        {"PREFERRED", "SslMode=PREFERRED\n"},
        {"VERIFY_IDENTITY",
         "SslMode=VERIFY_IDENTITY\nSslCa=" + QByteArray::fromStdString(server.tlsCa) + "\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.mode);
        test::ScratchDatabase db(test::currentTestName() + "_" + c.mode);
        db.exec(test::kThreeRoomHotel);
        // The ed25519 plugin is installed only if it is not already active, so a server that has
        // it is left as it is.
        if (db.scalar("SELECT COUNT(*) FROM information_schema.PLUGINS WHERE PLUGIN_NAME = "
                      "'ed25519' AND PLUGIN_STATUS = 'ACTIVE'") == "0")
            db.exec("INSTALL SONAME 'auth_ed25519'");
        const test::RestrictedUser user(db, {"ALL ON *"});
        // The account exists for both host names, so both get the ed25519 password; a login
        // arriving under either name then uses ed25519.
        for (const char* host : {"127.0.0.1", "localhost"})
            db.exec("ALTER USER '" + user.name() + "'@'" + host +
                    "' IDENTIFIED VIA ed25519 USING PASSWORD('" + test::RestrictedUser::kPassword +
                    "')");
        // Confirms the change took, so a passing run really logged in through ed25519.
        ASSERT_EQ(db.scalar("SELECT plugin FROM mysql.user WHERE User = '" + user.name() +
                            "' AND Host = '127.0.0.1'"),
                  "ed25519");
        test::Workstation station(user.address());
        // PREFERRED accepts a server without TLS or with an unverified certificate;
        // VERIFY_IDENTITY needs the test server's CA.
        station.setPassword(test::RestrictedUser::kPassword, c.settings);
        const auto r = station.run({QStringLiteral("--post-missed")}, kAfterTheWindow);
        EXPECT_EQ(r.exitCode, 0) << r.describe();
        // The same counts under both modes show the posting of the missed day does not depend on
        // how the server was proven.
        EXPECT_EQ(db.count("DailyRate"), 1);
        EXPECT_EQ(db.count("InvDetails"), 2);
    }
}

}  // namespace
