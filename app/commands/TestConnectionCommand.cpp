/*
 * Runs --test-connection. It reads the settings in effect and prints where each came from. It then
 * connects through PostingSystem, checks the server, its TLS, the table rights and the database,
 * and reports the clocks and today's posting. Every finding is one line that begins with ok, WARN
 * or FAIL, or has no verdict when it only informs. Readiness comes from checkServer, checkRights
 * and checkDatabase, from a failed connection or from unreadable settings; reportFingerprint,
 * compareClocks and reportToday only print. The last line always states the result, and the exit
 * code matches it.
 */
#include "app/commands/TestConnectionCommand.h"

#include <cmath>
#include <optional>

#include "app/commands/CommandOutput.h"
#include "app/commands/ServerCertificate.h"
#include "app/settings/ConfigFolders.h"
#include "app/settings/ConnectionSettingsFile.h"
#include "app/settings/DatabaseSetting.h"
#include "app/settings/HotelZone.h"
#include "app/settings/SettingsInEffect.h"
#include "app/systemlog/SystemLog.h"
#include "base/Clock.h"
#include "base/Error.h"
#include "base/SettingKeys.h"
#include "db/Errors.h"
#include "posting/DatePosting.h"
#include "posting/HotelTables.h"
#include "posting/NoWindow.h"
#include "posting/PostingReadiness.h"
#include "posting/PostingSystem.h"
#include "posting/PostingWindow.h"

namespace wadrin {

namespace {

using command_output::clockTime;
using command_output::isoDate;
using command_output::out;

// Each finding of the test is one line that starts with its verdict, for people and scripts.
void ok(const QString& text) {
    // The three prefixes are six characters each, so the texts after them line up.
    out(QStringLiteral("ok    ") + text);
}
void warn(const QString& text) {
    out(QStringLiteral("WARN  ") + text);
}
void fail(const QString& text) {
    out(QStringLiteral("FAIL  ") + text);
}

QString dateTimeText(DateTimeValue value) {
    return isoDate(value) + u' ' + clockTime(value);
}

QString tlsSettingsText(const TlsSettings& tls) {
    // Unusable settings are listed elsewhere, so no partial list is given here. Otherwise the mode
    // always comes first, and each other setting appears only when it is set.
    if (!tls.unusable.isEmpty()) return QStringLiteral("settings that cannot be used (below)");
    using namespace setting_key;
    QStringList parts{withValue(kSslMode, sslModeName(tls.mode))};
    if (!tls.ca.isEmpty()) parts << withValue(kSslCa, tls.ca);
    if (!tls.cert.isEmpty()) parts << withValue(kSslCert, tls.cert);
    if (!tls.key.isEmpty()) parts << withValue(kSslKey, tls.key);
    if (!tls.fingerprint.isEmpty()) parts << withValue(kSslFingerprint, tls.fingerprint);
    return parts.join(QStringLiteral(", "));
}

// The fingerprint to pin the server's certificate with.
void reportFingerprint(const ConnectionSettings& c) {
    try {
        // An Error here becomes a WARN and never changes readiness. The read uses a connection of
        // its own, apart from the posting one.
        const ServerFingerprint fingerprint = serverCertificateFingerprint(c.server, c.port);
        out(QStringLiteral("Server certificate fingerprint (%1, for %2): %3")
                .arg(fingerprint.algorithm, setting_key::kSslFingerprint, fingerprint.digits));
    } catch (const Error& e) {
        warn(QStringLiteral("the server certificate's fingerprint cannot be read: ") + e.message());
    }
}

// Whether the connection is encrypted and how the server proved who it is.
void reportTls(const TlsState& tls, SslMode mode) {
    // Unencrypted gives one warning and nothing about verification.
    if (!tls.encrypted()) {
        warn(QStringLiteral("not encrypted (%1): guest data crosses the network in clear "
                            "text; SECURITY.md says how to turn TLS on")
                 .arg(setting_key::withValue(setting_key::kSslMode, sslModeName(mode))));
        return;
    }
    ok(QStringLiteral("encrypted with %1, cipher %2").arg(tls.protocol, tls.cipher));
    // An empty verification text means the server's identity was not checked.
    if (tls.verification.isEmpty())
        warn(QStringLiteral("the server is not verified (%1): whoever answers at the "
                            "server's address receives the postings; SECURITY.md gives the "
                            "recommended setting")
                 .arg(setting_key::withValue(setting_key::kSslMode, sslModeName(mode))));
    else
        ok(QStringLiteral("server verified: ") + tls.verification);
}

// Whose the settings file is: the user's own, or the machine's for every user without one.
QString settingsFileLine(const QString& path) {
    QString whose;
    // The --config folder takes precedence over the path checks. A path that matches neither the
    // user's path nor a machine path gets no note.
    if (!hotelConfigFolder().isEmpty())
        whose = QStringLiteral(" (the hotel's folder given with --config)");
    else if (path == ConnectionSettingsFile::userPath())
        whose = QStringLiteral(" (the user's own)");
    else if (ConnectionSettingsFile::machinePaths().contains(path))
        whose = QStringLiteral(" (the machine's)");
    return QStringLiteral("Settings file: ") + path + whose;
}

void printSettings(const SettingsInEffect& s) {
    const ConnectionSettings& c = s.connection;
    out(settingsFileLine(s.settingsFile));
    const std::vector<UnreadableFile> unreadable = unreadableDatabaseSettingFiles();
    // Three cases: the password file in use; else the first unreadable file with its reason; else
    // none. The first unreadable file also appears among the warnings below.
    if (!s.passwordFile.isEmpty())
        out(QStringLiteral("Password file: ") + s.passwordFile);
    else if (!unreadable.empty())
        out(QStringLiteral("Password file: %1 cannot be read: %2")
                .arg(unreadable.front().path, unreadable.front().reason));
    else
        out(QStringLiteral("Password file: none (the password is empty)"));
    for (const UnreadableFile& file : unreadable)
        warn(QStringLiteral("settings file %1 cannot be read: %2").arg(file.path, file.reason));
    // Only the kind of password is told, never its value.
    if (isShippedPassword(c.password))
        warn(QStringLiteral("the password is still the standard one that the package ships; "
                            "give the database user a password of its own and write it into %1")
                 .arg(s.passwordFile));
    out(QStringLiteral("Server: ") + c.server);
    out(QStringLiteral("User: ") + c.userName);
    out(QStringLiteral("Database: ") + c.database);
    out(QStringLiteral("Port: %1").arg(c.port));
    out(QStringLiteral("TLS: ") + tlsSettingsText(c.tls));
}

// The zone that the posting window and the written times follow, and the hotel's time now.
QString timeZoneLine(const Clock& clock) {
    return QStringLiteral("Time zone: %1 (%2), the hotel's time now %3")
        .arg(QString::fromUtf8(clock.zone().id()), hotelTimeZoneOrigin(),
             dateTimeText(clock.now()));
}

// The settings in effect; nothing when they cannot be read, which it says.
std::optional<SettingsInEffect> readSettings(const QString& settingsPath) {
    try {
        // Only Error is caught. The file line is still printed so the reader sees which file
        // failed, and the failure also goes to the system log.
        return readSettingsInEffect(settingsPath);
    } catch (const Error& e) {
        out(settingsFileLine(settingsPath));
        fail(QStringLiteral("settings: ") + e.message());
        system_log::write(system_log::Level::Error,
                          QStringLiteral("--test-connection: ") + e.message());
        return std::nullopt;
    }
}

// Who the server is, how the connection is protected, and whether table names ignore case.
bool checkServer(const ServerFacts& server, const TlsState& tls,
                 const ConnectionSettings& settings) {
    ok(QStringLiteral("connected to %1 as %2").arg(server.version, server.account));
    reportTls(tls, settings.tls.mode);
    // The fingerprint is read only when the posting connection is encrypted.
    if (tls.encrypted()) reportFingerprint(settings);
    // Posting needs table names that ignore case. lower_case_table_names 0 fails, and the ok line
    // shows the server's own value.
    if (server.namesIgnoreCase()) {
        ok(QStringLiteral("table names without regard to letter case "
                          "(lower_case_table_names = %1)")
               .arg(server.lowerCaseTableNames));
        return true;
    }
    fail(
        QStringLiteral("the server compares table names with regard to letter case "
                       "(lower_case_table_names = 0); the poster needs 1"));
    return false;
}

// Whether the account may do on each table what posting does.
bool checkRights(PostingSystem& system) {
    bool granted = true;
    // Every right is reported. A refusal clears granted but does not stop the loop.
    for (const TableRight& r : system.tableRights()) {
        const QString what = QStringLiteral("%1 on %2").arg(r.right, r.table);
        if (r.granted()) {
            ok(what);
        } else {
            fail(what + QStringLiteral(": ") + r.error);
            granted = false;
        }
    }
    return granted;
}

// Whether the database lets a posting be guarded and undone.
bool checkDatabase(PostingSystem& system) {
    const PostingDatabase database = system.inspectDatabase();
    // Three outcomes for the cluster: not a node, a node with the guard in place, or a node that
    // refuses posting, with the reason taken from posting_text.
    if (!database.clusterNode)
        ok(
            QStringLiteral("no cluster (wsrep_on is off): the posting lock keeps a date from "
                           "being posted twice"));
    else if (database.clusterAllowsPosting())
        ok(QStringLiteral("a Galera cluster node, with the cluster guard in place"));
    else
        fail(QStringLiteral("a Galera cluster node: ") + posting_text::refusalMessage(database));
    // %1 appears twice in the FAIL text; the first arg fills both places, and the second fills %2.
    if (database.packetTakesARow())
        ok(QStringLiteral("statements of up to %1 bytes (max_allowed_packet)")
               .arg(database.packetLimit));
    else
        fail(QStringLiteral("the server takes statements of at most %1 bytes "
                            "(max_allowed_packet = %1); the poster needs %2 at least")
                 .arg(database.packetLimit)
                 .arg(PostingDatabase::kLeastPacket));
    // Tables that cannot roll back only warn; the result is whatever mayPost decides.
    if (database.canRollBack())
        ok(hotel_tables::postedText() + QStringLiteral(" can roll back"));
    else
        warn(posting_text::cannotRollBackWarning(database.nonTransactionalTables));
    return database.mayPost();
}

// The workstation's clock decides when the posting runs; a clock far from the server's is worth
// a look. Compared in UTC: the hotel's zone may not be the server's.
void compareClocks(const Clock& clock, const ServerFacts& server) {
    const DateTimeValue hereUtc = clock.utcNow();
    // DateTimeValue differences are in days, hence the 86400. Example: 0.001 days apart is 86.4 s,
    // which is over 60 and warns "86 s apart"; 30 s apart is ok.
    const double apart = std::abs(hereUtc - server.nowUtc) * 86400.0;
    const QString clocks = QStringLiteral("workstation clock %1 UTC, server UTC_TIMESTAMP() %2 UTC")
                               .arg(dateTimeText(hereUtc), dateTimeText(server.nowUtc));
    if (apart > 60.0)
        warn(clocks + QStringLiteral(": %1 s apart").arg(std::llround(apart)));
    else
        ok(clocks);
}

// Whether today is posted, and whether it is missed.
void reportToday(PostingSystem& system, const Clock& clock) {
    const DateTimeValue here = clock.now();
    const DateTimeValue today = datetime::datePart(here);
    const std::vector<DateTimeValue> markers = system.markerTimes(today);
    // Not posted with the window over is a warning. Not posted within the window is only told.
    // Posted shows the first marker time. None of these changes readiness.
    if (markers.empty() && posting_window::isOver(datetime::timePart(here)))
        warn(QStringLiteral("today (%1) is not posted, and its posting window has passed: "
                            "WadrinRate --post-missed posts it")
                 .arg(isoDate(today)));
    else if (markers.empty())
        out(QStringLiteral("today (%1) is not posted yet").arg(isoDate(today)));
    else
        out(QStringLiteral("today (%1) is posted, marked at %2")
                .arg(isoDate(today), clockTime(markers.front())));
}

// Connects and checks what posting needs: whether it may post.
bool checkConnection(const Clock& clock, const ConnectionSettings& settings) {
    try {
        NoWindow view;
        PostingSystem system(clock, view);
        system.connect(settings);
        const ServerFacts server = system.serverFacts();
        // Each check runs first and only then is combined with ready, so a failed check never
        // skips the later ones, as ready && check would.
        bool ready = checkServer(server, system.connectionTls(), settings);
        ready = checkRights(system) && ready;
        ready = checkDatabase(system) && ready;
        // The clock and today reports come after the checks and do not count toward readiness.
        compareClocks(clock, server);
        reportToday(system, clock);
        return ready;
    } catch (const std::exception& e) {
        fail(QStringLiteral("database: ") + QString::fromUtf8(e.what()));
        system_log::write(system_log::Level::Error,
                          QStringLiteral("--test-connection: ") + loggedText(e));
        return false;
    }
}

}  // namespace

int runTestConnection(const Clock& clock, const QString& settingsPath) {
    const std::optional<SettingsInEffect> settings = readSettings(settingsPath);
    bool ready = false;
    // Without settings, nothing is printed but the FAIL from readSettings and the result.
    if (settings) {
        printSettings(*settings);
        out(timeZoneLine(clock));
        ready = checkConnection(clock, settings->connection);
    }
    // The result line is printed in every case, with settings or without.
    out(ready ? QStringLiteral("Result: ready to post")
              : QStringLiteral("Result: NOT ready to post"));
    return ready ? kTestConnectionReady : kTestConnectionNotReady;
}

}  // namespace wadrin
