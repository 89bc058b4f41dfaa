// Encrypted and verified connections against a real server with TLS (certificates of a throwaway
// CA) and one without: what each mode connects to and what it refuses, read on the program's own
// connection, and whole postings over TLS with the real executable.
#include <gtest/gtest.h>
#include <mariadb_version.h>
#include <mysql.h>

#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <csignal>
#include <memory>
#include <string_view>
#include <vector>

#include "db/Connection.h"
#include "db/Errors.h"
#include "support/PostedRows.h"
#include "support/ProgramRunner.h"
#include "support/RestrictedUser.h"
#include "support/StandInServer.h"
#include "support/TestDatabase.h"
#include "support/ThreeRoomHotel.h"
#include "support/Waiting.h"

using namespace wadrin;
using test::TestServer;
using test::Workstation;

namespace {

// Every TLS test reaches the server through this one call; EachModeAgainstAServerWithAndWithoutTls
// asserts that its tlsCa is set before relying on it to offer TLS.
const TestServer& tlsServer() {
    return TestServer::get();
}

// Builds settings from the server's host, port, user and password with the given TLS settings; the
// database name is left empty, so these attempts exercise only the connection and the login, and
// callers overwrite server, port, user or password afterwards where a case needs it.
ConnectionSettings settingsFor(const TestServer& server, const TlsSettings& tls) {
    ConnectionSettings s;
    s.server = QString::fromStdString(server.host);
    s.port = server.port;
    s.userName = QString::fromStdString(server.user);
    s.password = QString::fromStdString(server.password);
    s.database.clear();
    s.tls = tls;
    return s;
}

// An empty ca gives an empty SslCa, which the cases use to mean no CA file at all, as in
// "VERIFY_CA without SslCa" and "the system's CAs".
TlsSettings tlsOf(SslMode mode, const std::string& ca = {}) {
    TlsSettings tls;
    tls.mode = mode;
    tls.ca = QString::fromStdString(ca);
    return tls;
}

// Strips the separators, so "AB:CD:EF" becomes "ABCDEF"; callers then lowercase the result, so
// SslFingerprint is always given as bare lowercase hex.
std::string withoutColons(std::string fingerprint) {
    std::erase(fingerprint, ':');
    return fingerprint;
}

// The session's cipher as the server sees it, read on the program's own connection.
std::string sessionCipher(Connection& connection) {
    // Runs the query on the handle the program itself opened, so the result describes that very
    // session and not a second connection made by the test.
    MYSQL* m = connection.handle();
    static const char kQuery[] = "SHOW SESSION STATUS LIKE 'Ssl_cipher'";
    // The length excludes the terminating NUL of kQuery; a failed query returns the text "query
    // failed", which cannot equal the program's reported cipher, so the comparison in connect then
    // fails.
    if (mysql_real_query(m, kQuery, sizeof kQuery - 1) != 0) return "query failed";
    MYSQL_RES* result = mysql_store_result(m);
    const MYSQL_ROW row = result ? mysql_fetch_row(result) : nullptr;
    // Column 1 of the status row is its value; a missing row or a NULL value both count as no
    // cipher, which connect reads as a plain session.
    const std::string cipher = row && row[1] ? row[1] : "";
    if (result) mysql_free_result(result);
    return cipher;
}

// Plain means connected with an empty server-side cipher, Encrypted means connected with a
// non-empty one, and Refused means open threw a DatabaseError.
enum class Outcome { Plain, Encrypted, Refused };

// Starts as Refused, so the catch branch in connect only has to fill in the message.
struct Attempt {
    Outcome outcome = Outcome::Refused;
    std::string message;  // the refusal
    std::string cipher;   // the session's, when connected
};

// Opens a fresh Connection per attempt; a DatabaseError becomes Refused with its message, while
// any other exception escapes and fails the test; the Connection closes when the function returns.
Attempt connect(const ConnectionSettings& settings) {
    Connection connection;
    connection.configure(settings);
    Attempt a;
    try {
        connection.open();
    } catch (const DatabaseError& e) {
        a.message = e.message().toStdString();
        return a;
    }
    a.cipher = sessionCipher(connection);
    // The outcome comes from what the server reports, so the program's own tlsState is checked
    // against it rather than believed.
    a.outcome = a.cipher.empty() ? Outcome::Plain : Outcome::Encrypted;
    // What the program reports agrees with what the server sees.
    EXPECT_EQ(connection.tlsState().cipher.toStdString(), a.cipher);
    if (a.outcome == Outcome::Encrypted) {
        const std::string protocol = connection.tlsState().protocol.toStdString();
        // An encrypted session must use TLSv1.2 or TLSv1.3; any other protocol string fails here
        // and is printed.
        EXPECT_TRUE(protocol == "TLSv1.2" || protocol == "TLSv1.3") << protocol;
    }
    return a;
}

std::string serverName(const TestServer& server, const std::string& host = {}) {
    return (host.empty() ? server.host : host) + ":" + std::to_string(server.port);
}

// Builds the expected start of a refusal; several cases cut `what` off at an opening parenthesis,
// because the detail after it is not compared.
std::string refusedBecause(const TestServer& server, const std::string& what,
                           const std::string& host = {}) {
    return "Connection to the database server " + serverName(server, host) + " refused: " + what;
}

void expectRefused(const Attempt& a, const std::string& expected, const TestServer& server) {
    EXPECT_EQ(a.outcome, Outcome::Refused) << "cipher " << a.cipher;
    // rfind with start position 0 can only match at position 0, so this is a starts-with test on
    // the message.
    EXPECT_EQ(a.message.rfind(expected, 0), 0u) << a.message;
    // Whatever the reason for the refusal, the message must not contain the server account's
    // password.
    EXPECT_EQ(a.message.find(server.password), std::string::npos) << a.message;
}

// Runs every mode once against the TLS server and once against the plain server, and compares each
// result with the outcome listed in the table.
TEST(Tls, EachModeAgainstAServerWithAndWithoutTls) {
    const TestServer& tls = tlsServer();
    const TestServer& plain = TestServer::plain();
    // Without a CA the server offers no TLS, and every Encrypted expectation below would fail for
    // that reason alone, so the test stops here.
    ASSERT_FALSE(tls.tlsCa.empty()) << "the server of this test offers no TLS";
    struct Case {
        SslMode mode;
        bool withCa;
        Outcome onTls;
        Outcome onPlain;
    };
    // PREFERRED falls back to plain when the server offers no TLS; REQUIRED and the two verifying
    // modes refuse the plain server instead; DISABLED stays plain on both servers.
    const Case cases[] = {
        {SslMode::Disabled, false, Outcome::Plain, Outcome::Plain},
        {SslMode::Preferred, false, Outcome::Encrypted, Outcome::Plain},
        {SslMode::Preferred, true, Outcome::Encrypted, Outcome::Plain},
        {SslMode::Required, false, Outcome::Encrypted, Outcome::Refused},
        {SslMode::VerifyCa, true, Outcome::Encrypted, Outcome::Refused},
        {SslMode::VerifyIdentity, true, Outcome::Encrypted, Outcome::Refused},
    };
    for (const Case& c : cases) {
        const std::string name = sslModeName(c.mode).toStdString();
        SCOPED_TRACE(name + (c.withCa ? " with SslCa" : ""));
        // The CA path is passed only for the rows marked withCa, so PREFERRED is tried both with
        // and without SslCa.
        const TlsSettings settings = tlsOf(c.mode, c.withCa ? tls.tlsCa : std::string());

        const Attempt onTls = connect(settingsFor(tls, settings));
        EXPECT_EQ(onTls.outcome, c.onTls) << onTls.message;

        const Attempt onPlain = connect(settingsFor(plain, settings));
        // A refusal by the plain server must name the mode, for example "which SslMode REQUIRED
        // asks for".
        if (c.onPlain == Outcome::Refused)
            expectRefused(onPlain,
                          refusedBecause(plain, "it does not offer encryption, which SslMode " +
                                                    name + " asks for"),
                          plain);
        else
            EXPECT_EQ(onPlain.outcome, c.onPlain) << onPlain.message;
    }
}

// Every connection here goes to the TLS server; a case either connects encrypted or is refused
// with the reason given in its table row.
TEST(Tls, AServerThatCannotProveWhoItIsIsRefused) {
    const TestServer& server = tlsServer();
    const std::string ca = server.tlsCa;
    const std::string otherCa = server.tlsOtherCa;
    const std::string unnamed = server.unnamedHost;
    // The expected text ends at "(" because the message continues with detail that this test does
    // not compare.
    const std::string notByOther = refusedBecause(
        server, "its certificate does not verify against the CA certificates in " + otherCa + " (");
    struct Case {
        std::string what;
        TlsSettings tls;
        std::string host;     // empty: the server's own address
        std::string refusal;  // empty: connects, encrypted
    };
    TlsSettings sha1 = tlsOf(SslMode::Required);
    // The pin is the server's SHA-1 fingerprint in the form SslFingerprint takes: no colons, lower
    // case.
    sha1.fingerprint = QString::fromStdString(withoutColons(server.tlsSha1)).toLower();
    TlsSettings otherSha1 = sha1;
    // Replaces the first two hex digits with a value that differs from them: "00" unless the pin
    // already starts with "00", then "11"; so "a1b2..." becomes "00b2...".
    otherSha1.fingerprint.replace(0, 2, sha1.fingerprint.startsWith(u"00") ? u"11"_qs : u"00"_qs);
    TlsSettings sha1Preferred = sha1;
    // The same pin under PREFERRED still has to connect encrypted, and after the loop it must
    // refuse the plain server.
    sha1Preferred.mode = SslMode::Preferred;
    // Appending ".missing" to the real CA path names a file that the refusal must report as
    // absent.
    TlsSettings missingCa = tlsOf(SslMode::VerifyIdentity, ca + ".missing");

    // An empty refusal means the case must connect encrypted; an empty host means the server's own
    // address.
    const Case cases[] = {
        {"the hotel's CA", tlsOf(SslMode::VerifyIdentity, ca), "", ""},
        {"a CA that signed nothing here", tlsOf(SslMode::VerifyIdentity, otherCa), "", notByOther},
        {"a CA that signed nothing here, VERIFY_CA", tlsOf(SslMode::VerifyCa, otherCa), "",
         notByOther},
        {"the system's CAs", tlsOf(SslMode::VerifyIdentity), "",
         refusedBecause(server,
                        "its certificate does not verify against the system's trusted CAs (")},
        {"VERIFY_CA without SslCa", tlsOf(SslMode::VerifyCa), "",
         refusedBecause(server, "SslMode VERIFY_CA needs SslCa")},
        {"an address the certificate does not name", tlsOf(SslMode::VerifyIdentity, ca), unnamed,
         refusedBecause(server, "its certificate does not name the host " + unnamed, unnamed)},
        {"the same address, chain only", tlsOf(SslMode::VerifyCa, ca), unnamed, ""},
        {"the certificate's SHA-1 fingerprint", sha1, "", ""},
        {"the fingerprint under PREFERRED", sha1Preferred, "", ""},
        {"another fingerprint", otherSha1, "",
         refusedBecause(server, "its certificate does not have the fingerprint in SslFingerprint")},
        {"a CA file that is not there", missingCa, "",
         refusedBecause(server, "SslCa " + ca + ".missing does not exist")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ConnectionSettings settings = settingsFor(server, c.tls);
        // Dials another address of the same server, so only the name check against the certificate
        // changes between the two unnamed-host cases.
        if (!c.host.empty()) settings.server = QString::fromStdString(c.host);
        const Attempt a = connect(settings);
        if (c.refusal.empty())
            EXPECT_EQ(a.outcome, Outcome::Encrypted) << a.message;
        else
            expectRefused(a, c.refusal, server);
    }

    // A fingerprint asks for encryption whatever the mode.
    expectRefused(connect(settingsFor(TestServer::plain(), sha1Preferred)),
                  refusedBecause(TestServer::plain(),
                                 "it does not offer encryption, which SslFingerprint asks for"),
                  TestServer::plain());

    // The SHA-256 fingerprint, where the client library can compare it.
    TlsSettings sha256 = tlsOf(SslMode::Required);
    sha256.fingerprint = QString::fromStdString(withoutColons(server.tlsSha256)).toLower();
    const Attempt a = connect(settingsFor(server, sha256));
    // The macro comes from the connector headers at build time, so exactly one of the two branches
    // applies to a given build: below the threshold a SHA-256 pin is refused with a message naming
    // the client library.
    if (MARIADB_PACKAGE_VERSION_ID >= 30400)
        EXPECT_EQ(a.outcome, Outcome::Encrypted) << a.message;
    else
        expectRefused(a,
                      refusedBecause(server,
                                     "SslFingerprint is a SHA-256 fingerprint, and this "
                                     "client library (MariaDB Connector/C"),
                      server);
}

// A machine in the middle answers at the server's address: it strips the offer of TLS from the
// greeting (or offers TLS with the real server's certificate, as a relay that cannot read the
// key would not, to show what a verified connection allows), then asks for the password in clear
// text. What it must never get is a login before TLS where the mode asks for encryption, and the
// password itself unless the server is verified and clear text is allowed.
TEST(Tls, AStandInServerGetsNoLoginBeforeTlsAndNoPasswordInClear) {
    const TestServer& server = tlsServer();
    const std::string folder = server.tlsCa.substr(0, server.tlsCa.rfind('/') + 1);
    const std::string password = "Pw-only-for-the-verified-7";
    TlsSettings pin = tlsOf(SslMode::Required);
    pin.fingerprint = QString::fromStdString(withoutColons(server.tlsSha1)).toLower();
    // Takes the settings by value and returns a copy that allows a clear-text password, leaving
    // the argument untouched.
    auto allowing = [](TlsSettings tls) {
        tls.allowClearTextPassword = true;
        return tls;
    };
    const std::string clearText = "it asks for the password in clear text (method ";
    struct Case {
        std::string what;
        bool offerTls;
        std::string method;
        TlsSettings tls;
        bool login;       // a login packet arrives
        bool password;    // the password arrives (always over TLS)
        std::string why;  // the start of what the refusal says after "refused: "
    };
    // Only three rows expect the password to arrive: TLS is offered, the server is verified by the
    // right CA or by the pin, and clear text is allowed; every other row must withhold it.
    const Case cases[] = {
        // Without TLS: modes that ask for encryption send nothing at all.
        {"DISABLED, no TLS", false, "mysql_clear_password", tlsOf(SslMode::Disabled), true, false,
         clearText + "mysql_clear_password), which the program sends only over a connection "
                     "whose server is verified"},
        {"PREFERRED, no TLS", false, "mysql_clear_password", allowing(tlsOf(SslMode::Preferred)),
         true, false, clearText + "mysql_clear_password)"},
        {"PREFERRED, no TLS, dialog", false, "dialog", tlsOf(SslMode::Preferred), true, false,
         clearText + "dialog)"},
        {"REQUIRED, no TLS", false, "mysql_clear_password", allowing(tlsOf(SslMode::Required)),
         false, false, "it does not offer encryption, which SslMode REQUIRED asks for"},
        {"VERIFY_CA, no TLS", false, "mysql_clear_password", tlsOf(SslMode::VerifyCa, server.tlsCa),
         false, false, "it does not offer encryption, which SslMode VERIFY_CA asks for"},
        {"VERIFY_IDENTITY, no TLS", false, "mysql_clear_password",
         tlsOf(SslMode::VerifyIdentity, server.tlsCa), false, false,
         "it does not offer encryption, which SslMode VERIFY_IDENTITY asks for"},
        {"a pin, no TLS", false, "mysql_clear_password", pin, false, false,
         "it does not offer encryption, which SslFingerprint asks for"},
        // With TLS: the clear-text password only to a verified server, and only where allowed.
        {"PREFERRED, TLS", true, "mysql_clear_password", allowing(tlsOf(SslMode::Preferred)), true,
         false, clearText + "mysql_clear_password)"},
        {"REQUIRED, TLS", true, "dialog", allowing(tlsOf(SslMode::Required)), true, false,
         clearText + "dialog)"},
        {"VERIFY_CA, TLS, not allowed", true, "mysql_clear_password",
         tlsOf(SslMode::VerifyCa, server.tlsCa), true, false, clearText + "mysql_clear_password)"},
        {"VERIFY_CA, TLS of another CA", true, "mysql_clear_password",
         allowing(tlsOf(SslMode::VerifyCa, server.tlsOtherCa)), false, false,
         "its certificate does not verify against the CA certificates in " + server.tlsOtherCa},
        {"VERIFY_CA, TLS, allowed", true, "mysql_clear_password",
         allowing(tlsOf(SslMode::VerifyCa, server.tlsCa)), true, true, ""},
        {"VERIFY_IDENTITY, TLS, allowed, dialog", true, "dialog",
         allowing(tlsOf(SslMode::VerifyIdentity, server.tlsCa)), true, true, ""},
        {"a pin, TLS, allowed", true, "mysql_clear_password", allowing(pin), true, true, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        test::StandInServer standIn(
            {c.offerTls, folder + "server-cert.pem", folder + "server-key.pem", c.method});
        ConnectionSettings settings = settingsFor(server, c.tls);
        settings.port = standIn.port();
        settings.password = QString::fromStdString(password);
        const Attempt a = connect(settings);
        const test::StandInServer::Record record = standIn.lastConnection();
        ASSERT_TRUE(record.connected);
        EXPECT_EQ(a.outcome, Outcome::Refused);
        EXPECT_EQ(record.loginArrived, c.login);
        EXPECT_EQ(record.contains(password), c.password);
        if (c.password) {
            // A password that arrived must have come over TLS.
            EXPECT_TRUE(record.tlsEstablished);
        }
        // Rows with an empty reason are the ones where the password was sent; for them only the
        // absence of the password in the message is checked.
        if (!c.why.empty()) {
            const std::string expected =
                "Connection to the database server 127.0.0.1:" + std::to_string(standIn.port()) +
                " refused: " + c.why;
            EXPECT_EQ(a.message.rfind(expected, 0), 0u) << a.message;
        }
        EXPECT_EQ(a.message.find(password), std::string::npos) << a.message;
    }
}

// The run time shared by the command-line tests; the --check row later expects "posted outside its
// window, at 15:00:00", which matches this time.
const QString kAfterTheWindow = QStringLiteral("2023-03-14 15:00:00");

// Builds settings-file lines, for example "SslMode=VERIFY_IDENTITY\nSslCa=/path/ca.pem\n", and
// leaves out SslCa when ca is empty.
QByteArray tlsLines(const char* mode, const std::string& ca = {}) {
    QByteArray lines = QByteArray("SslMode=") + mode + "\n";
    if (!ca.empty()) lines += "SslCa=" + QByteArray::fromStdString(ca) + "\n";
    return lines;
}

// The machine's settings, which the service reads (never a user's): the address, and the password
// with the further lines.
void writeMachineSettings(Workstation& station, const test::DatabaseAddress& address,
                          const QByteArray& moreSettings) {
    station.writeMachineSettings(address);
    // The file sits under the machine folder of this workstation, so a user's settings take no
    // part in what the service reads.
    QFile conf(station.machineFolder() + QStringLiteral("/Wadrin/WadrinRate.conf"));
    // Truncate replaces whatever the file held, so afterwards it holds only the Database group
    // with the password and the given lines.
    ASSERT_TRUE(conf.open(QIODevice::WriteOnly | QIODevice::Truncate));
    conf.write("[Database]\nPassword=" + QByteArray::fromStdString(address.password) + "\n" +
               moreSettings);
}

// Two databases with the same hotel: one is posted without TLS, the other over verified TLS, and
// the posted rows must match.
TEST(Tls, APostingOverVerifiedTlsWritesTheSameRowsAsWithout) {
    const std::string ca = tlsServer().tlsCa;
    test::ScratchDatabase plain(test::currentTestName() + "_plain");
    test::ScratchDatabase verified(test::currentTestName() + "_tls");
    plain.exec(test::kThreeRoomHotel);
    verified.exec(test::kThreeRoomHotel);

    Workstation withoutTls(plain);
    withoutTls.setPassword(tlsServer().password, tlsLines("DISABLED"));
    auto r = withoutTls.run({QStringLiteral("--post-missed")}, kAfterTheWindow);
    ASSERT_EQ(r.exitCode, 0) << r.describe();

    Workstation withTls(verified);
    withTls.setPassword(tlsServer().password, tlsLines("VERIFY_IDENTITY", ca));
    r = withTls.run({QStringLiteral("--post-missed")}, kAfterTheWindow);
    ASSERT_EQ(r.exitCode, 0) << r.describe();
    EXPECT_EQ(test::postedRows(verified), test::postedRows(plain));
    // Non-empty, so that two empty results cannot count as equal rows.
    EXPECT_FALSE(test::postedRows(verified).empty());

    // The connection test says how the connection is protected.
    r = withTls.run({QStringLiteral("--test-connection")}, kAfterTheWindow);
    EXPECT_EQ(r.exitCode, 0) << r.describe();
    EXPECT_TRUE(
        r.out.contains(u"TLS: SslMode VERIFY_IDENTITY, SslCa "_qs + QString::fromStdString(ca)))
        << r.describe();
    // The protocol may be 1.2 or 1.3 and the cipher any name made of these characters, so neither
    // is fixed here.
    EXPECT_TRUE(r.out.contains(QRegularExpression(
        QStringLiteral("\nok    encrypted with TLSv1\\.[23], cipher [A-Z0-9_-]+\n"))))
        << r.describe();
    EXPECT_TRUE(
        r.out.contains(u"\nok    server verified: its certificate chains to the CA "
                       "certificates in "_qs +
                       QString::fromStdString(ca) + u" and names the host 127.0.0.1\n"_qs))
        << r.describe();
    // And the fingerprint to pin it with, in the form SslFingerprint takes.
    const bool sha256 = MARIADB_PACKAGE_VERSION_ID >= 30400;
    // The fingerprint algorithm follows the same connector threshold as the SHA-256 case above;
    // the comparison ignores case because the test server's fingerprints and the program's output
    // need not share letter case.
    EXPECT_TRUE(r.out.contains(
        QStringLiteral("\nServer certificate fingerprint (%1, for SslFingerprint): %2\n")
            .arg(sha256 ? u"SHA-256"_qs : u"SHA-1"_qs,
                 QString::fromStdString(sha256 ? tlsServer().tlsSha256 : tlsServer().tlsSha1)),
        Qt::CaseInsensitive))
        << r.describe();
    r = withoutTls.run({QStringLiteral("--test-connection")}, kAfterTheWindow);
    EXPECT_EQ(r.exitCode, 0) << r.describe();
    // The unencrypted connection still succeeds, and the connection test warns about it.
    EXPECT_TRUE(r.out.contains(u"\nWARN  not encrypted (SslMode DISABLED)"_qs)) << r.describe();
}

// The service reads only the machine's settings; it is started a few seconds before the time it
// must post and has to post the date over verified TLS.
TEST(Tls, TheServicePostsADateOverVerifiedTlsAndSaysSo) {
    const std::string ca = tlsServer().tlsCa;
    test::ScratchDatabase db(test::currentTestName());
    db.exec(test::kThreeRoomHotel);
    // The service reads the machine's files only.
    Workstation station;
    writeMachineSettings(station, test::addressOf(db), tlsLines("VERIFY_IDENTITY", ca));
    QProcess* service =
        station.startHeadless({QStringLiteral("--service")}, QStringLiteral("2023-03-14 13:59:57"));
    // Waits up to 30000 ms for the single DailyRate row; on timeout the service's standard error
    // is printed.
    EXPECT_TRUE(test::waitFor([&] { return db.count("DailyRate") == 1; }, 30000))
        << station.standardError(service).toStdString();
    ::kill(static_cast<pid_t>(service->processId()), SIGTERM);
    // Allows the service 20000 ms to exit after SIGTERM before the output checks read its standard
    // error.
    ASSERT_TRUE(service->waitForFinished(20000));
    EXPECT_EQ(db.count("InvDetails"), 2);
    const QString err = station.standardError(service);
    // The service's standard error must state how its connection is protected, naming the CA file
    // and the host checked.
    EXPECT_TRUE(err.contains(QStringLiteral("database 127.0.0.1:%1: TLS verified (CA %2, host "
                                            "127.0.0.1)\n")
                                 .arg(tlsServer().port)
                                 .arg(QString::fromStdString(ca))))
        << err.toStdString();
}

// Settings that cannot be read or used stop the connection, naming the file: nothing is posted
// under a mode other than the one written.
TEST(Tls, AnUnknownModeStopsTheConnectionNamingTheFile) {
    test::ScratchDatabase db(test::currentTestName());
    db.exec(test::kThreeRoomHotel);
    Workstation station(db);
    // VERIFY_FULL is not a mode the program accepts, so the run must stop before connecting, not
    // fall back to another mode.
    station.setPassword(tlsServer().password, "SslMode=VERIFY_FULL\n");
    const auto r = station.run({QStringLiteral("--post-missed")}, kAfterTheWindow);
    // Exit code 2, the same code the commands table below expects from a refused --post-missed.
    EXPECT_EQ(r.exitCode, 2) << r.describe();
    EXPECT_TRUE(r.err.contains(QRegularExpression(QStringLiteral(
        "Database/SslMode in /\\S+/WadrinRate\\.conf, line 3: 'VERIFY_FULL' is no TLS mode"))))
        << r.describe();
    // Neither table may have gained rows, so nothing was posted under some other mode.
    EXPECT_EQ(db.count("DailyRate") + db.count("InvDetails"), 0);
}

// Each way into the program connects as the TLS settings of its file say. The server lets the
// account in over TLS only (REQUIRE SSL): under REQUIRED every entry point connects, and the
// posters post the date once; under DISABLED each is refused and says why where its user looks
// (the error box, the service's record, standard error, the connection test's report), posts
// nothing and never shows the password. The window and the service run side by side while the
// commands run.
TEST(Tls, EachEntryPointConnectsUnderRequiredAndIsRefusedUnderDisabled) {
    // The restricted account is allowed in over TLS only, so a DISABLED connection fails at login
    // with "Access denied".
    const std::string password = test::RestrictedUser::kPassword;
    // Only the part up to "@" is compared, since the host in the server's message is not fixed
    // here.
    const auto deniedTo = [](const test::RestrictedUser& user) {
        return QStringLiteral("Access denied for user '%1'@")
            .arg(QString::fromStdString(user.name()));
    };
    // Any row in these three tables counts as something posted.
    const auto rowsOf = [](test::ScratchDatabase& db) {
        return db.count("DailyRate") + db.count("InvDetails") + db.count("NewDaily");
    };

    // The posters, started before the window opens: each on a hotel of its own.
    struct Poster {
        bool service;
        const char* mode;
        // Held through unique_ptr, so the database, the user and the workstation keep their
        // addresses when the Poster is moved into the vector.
        std::unique_ptr<test::ScratchDatabase> db = {};
        std::unique_ptr<test::RestrictedUser> user = {};
        std::unique_ptr<Workstation> station = {};
        QProcess* process = nullptr;

        std::string name() const {
            return std::string(service ? "the service" : "the window") + ", " + mode;
        }
        // Only the REQUIRED posters can log in, because the account requires SSL.
        bool posts() const { return std::string_view(mode) == "REQUIRED"; }
        QString record() const { return station->systemLog(); }
        // The window's error box, the service's error records.
        QStringList refusals() const {
            // For the service, the refusals are the system-log lines that start with the given
            // prefix and this process's id, returned with that prefix removed.
            if (!service) return station->errorBoxLines(process);
            QStringList lines;
            const QString head = QStringLiteral("3 WadrinRate[%1]: ").arg(process->processId());
            for (const QString& line : record().split(u'\n'))
                if (line.startsWith(head)) lines << line.mid(head.size());
            return lines;
        }
    };
    std::vector<Poster> posters;
    // Four posters: the window and the service, each under REQUIRED and under DISABLED, each with
    // its own hotel and account.
    for (const bool service : {false, true})
        for (const char* mode : {"REQUIRED", "DISABLED"}) {
            Poster p{service, mode};
            p.db = std::make_unique<test::ScratchDatabase>(
                test::currentTestName() + (service ? "_service_" : "_window_") + mode);
            p.db->exec(test::kThreeRoomHotel);
            p.user = std::make_unique<test::RestrictedUser>(
                *p.db, std::vector<std::string>{"ALL ON *"}, "REQUIRE SSL");
            if (service) {
                p.station = std::make_unique<Workstation>();
                // The service reads the machine's files, while the window below is given the
                // user's address and password.
                writeMachineSettings(*p.station, p.user->address(), tlsLines(mode));
                p.process = p.station->startHeadless({QStringLiteral("--service")},
                                                     QStringLiteral("2023-03-14 13:59:57"));
            } else {
                p.station = std::make_unique<Workstation>(p.user->address());
                p.station->setPassword(password, tlsLines(mode));
                p.process = p.station->start(QStringLiteral("2023-03-14 13:59:57"));
            }
            posters.push_back(std::move(p));
        }

    // The commands, one after the other on one hotel: refused first, then connected, so that the
    // check reads the date that --post-missed posted.
    test::ScratchDatabase db(test::currentTestName() + "_commands");
    db.exec(test::kThreeRoomHotel);
    const test::RestrictedUser user(db, {"ALL ON *"}, "REQUIRE SSL");
    struct Command {
        QStringList arguments;
        int refusedCode;
        int connectedCode;
        QString connectedSays;
    };
    // Each row gives the exit code when refused and when connected, and the text that must appear
    // in the output when connected; an empty text means no output check.
    const Command commands[] = {
        {{QStringLiteral("--post-missed")}, 2, 0, QString()},
        // Posted after its window by --post-missed: a warning, but read over the connection.
        {{QStringLiteral("--check"), QStringLiteral("2023-03-14")},
         3,
         1,
         QStringLiteral("WADRIN POSTING WARNING - 2023-03-14: posted outside its window, at "
                        "15:00:00 | rooms_due=2 rooms_charged=2 problems=1")},
        {{QStringLiteral("--test-connection")},
         1,
         0,
         QStringLiteral("\nWARN  the server is not verified (SslMode REQUIRED)")},
    };
    // DISABLED runs first, so the refused commands see an empty hotel, and under REQUIRED --check
    // reads the date that --post-missed has just posted.
    for (const char* mode : {"DISABLED", "REQUIRED"}) {
        Workstation station(user.address());
        station.setPassword(password, tlsLines(mode));
        for (const Command& c : commands) {
            SCOPED_TRACE(c.arguments.join(u' ').toStdString() + ", " + mode);
            const auto r = station.run(c.arguments, kAfterTheWindow);
            const QString both = r.out + r.err;
            // Neither standard output nor standard error may show the password, whether the run
            // connected or not.
            EXPECT_FALSE(both.contains(QLatin1String(test::RestrictedUser::kPassword)))
                << r.describe();
            if (std::string_view(mode) == "DISABLED") {
                EXPECT_EQ(r.exitCode, c.refusedCode) << r.describe();
                EXPECT_TRUE(both.contains(deniedTo(user))) << r.describe();
                // After each refused command the hotel must still be empty.
                EXPECT_EQ(rowsOf(db), 0);
            } else {
                EXPECT_EQ(r.exitCode, c.connectedCode) << r.describe();
                EXPECT_TRUE(c.connectedSays.isEmpty() || r.out.contains(c.connectedSays))
                    << r.describe();
                EXPECT_FALSE(both.contains(QStringLiteral("Access denied"))) << r.describe();
            }
        }
    }
    // After both passes the date is posted once, with two InvDetails rows, the same counts the
    // service test expects.
    EXPECT_EQ(db.count("DailyRate"), 1);
    EXPECT_EQ(db.count("InvDetails"), 2);

    for (Poster& p : posters) {
        SCOPED_TRACE(p.name());
        if (p.posts()) {
            EXPECT_TRUE(test::waitFor([&] { return p.db->count("DailyRate") == 1; }, 30000))
                << p.refusals().join(u'\n').toStdString()
                << p.station->standardError(p.process).toStdString();
            EXPECT_EQ(p.refusals(), QStringList());
        } else {
            // A refused poster must report its refusal where its user looks, within 30000 ms.
            EXPECT_TRUE(test::waitFor([&] { return !p.refusals().isEmpty(); }, 30000))
                << p.station->standardError(p.process).toStdString();
            EXPECT_TRUE(p.refusals().join(u'\n').contains(deniedTo(*p.user)))
                << p.refusals().join(u'\n').toStdString();
        }
        EXPECT_FALSE(p.record().contains(QLatin1String(test::RestrictedUser::kPassword)));
    }
    // Past the moment the others posted at, the refused posters have posted nothing.
    EXPECT_FALSE(test::waitFor(
        [&] {
            for (Poster& p : posters)
                if (!p.posts() && rowsOf(*p.db) > 0) return true;
            return false;
        },
        2000));
    for (Poster& p : posters) {
        SCOPED_TRACE(p.name());
        if (p.posts()) {
            EXPECT_EQ(p.db->count("InvDetails"), 2);
        }
        // The service's record says how its connection is protected.
        if (p.service && p.posts()) {
            EXPECT_TRUE(p.record().contains(
                QStringLiteral("database 127.0.0.1:%1: TLS not verified\n").arg(tlsServer().port)))
                << p.record().toStdString();
        }
        // Every poster is stopped at the end, whether it posted or not.
        EXPECT_TRUE(Workstation::terminate(p.process));
    }
}

// The account requires a client certificate: the same settings are refused without one and connect
// encrypted once the workstation's certificate and key are set.
TEST(Tls, AWorkstationCertificateLetsInAUserThatRequiresOne) {
    const TestServer& server = tlsServer();
    test::ScratchDatabase db(test::currentTestName());
    const test::RestrictedUser user(db, {"ALL ON *"}, "REQUIRE X509");
    ConnectionSettings settings = settingsFor(server, tlsOf(SslMode::VerifyIdentity, server.tlsCa));
    settings.userName = QString::fromStdString(user.address().user);
    settings.password = QString::fromLatin1(test::RestrictedUser::kPassword);

    const Attempt without = connect(settings);
    EXPECT_EQ(without.outcome, Outcome::Refused);
    // The refusal comes from the server at login, so the message carries the server's "Access
    // denied" text.
    EXPECT_NE(without.message.find("Access denied"), std::string::npos) << without.message;

    settings.tls.cert = QString::fromStdString(server.tlsClientCert);
    settings.tls.key = QString::fromStdString(server.tlsClientKey);
    const Attempt with = connect(settings);
    EXPECT_EQ(with.outcome, Outcome::Encrypted) << with.message;
}

}  // namespace
