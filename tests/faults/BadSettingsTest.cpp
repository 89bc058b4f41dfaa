// The real program started with settings files that are empty, binary, absurdly long or wrong:
// each time a clear message on standard error, no crash, and an event loop that goes on ticking.
#include <gtest/gtest.h>

#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QTcpServer>
#include <QTemporaryDir>
#include <memory>

#include "support/ClosedPort.h"
#include "support/ProgramRunner.h"
#include "support/TestDatabase.h"
#include "support/Windows1256.h"

namespace wadrin::test {
namespace {

QByteArray settingsFile(const DatabaseAddress& a, const QByteArray& port) {
    return QByteArray::fromStdString(a.host) + "\r\n" + QByteArray::fromStdString(a.user) +
           "\r\n\r\n\r\n\r\n\r\n" + QByteArray::fromStdString(a.database) + "\r\n" + port + "\r\n";
}

// Every byte value, the line ends excepted.
QByteArray everyByte() {
    QByteArray bytes;
    for (int b = 0; b < 256; ++b)
        if (b != '\n' && b != '\r') bytes.append(static_cast<char>(b));
    return bytes;
}

QString literal(const QString& text) {
    return QRegularExpression::escape(text);
}

struct Case {
    const char* name;
    QByteArray settings;
    std::string password;
    QString firstError;  // a pattern of the whole first message shown
};

TEST(BadSettings, EachIsReportedAndTheProgramGoesOnTicking) {
    ScratchDatabase db(currentTestName());
    const DatabaseAddress good = addressOf(db);
    const QByteArray port = QByteArray::number(good.port);
    DatabaseAddress megabyteHost = good;
    megabyteHost.host = std::string(1 << 20, 'h');
    DatabaseAddress binary = good;
    binary.host = binary.user = binary.database = everyByte().toStdString();
    const ClosedPort closed;
    DatabaseAddress unreachable = good;
    unreachable.host = "127.0.0.1";
    QByteArray overLong(17 << 20, 'x');
    // A server that takes the connection and never says a word.
    QTcpServer silent;
    ASSERT_TRUE(silent.listen(QHostAddress::LocalHost));
    DatabaseAddress silentServer = unreachable;
    silentServer.port = silent.serverPort();
    // An empty server name means the local server, on the client library's default socket; the
    // programs get one where surely nothing listens.
    QTemporaryDir noServer;
    ASSERT_TRUE(noServer.isValid());
    const QString localSocket = noServer.filePath(QStringLiteral("mysqld.sock"));
    qputenv("MYSQL_UNIX_PORT", QFile::encodeName(localSocket));
    const QString noLocalServer = literal(
        QStringLiteral("Can't connect to local server through socket '%1' (2)").arg(localSocket));
    // The port line of the binary case, trimmed of the bytes up to the blank: '!' to DEL, then
    // the upper half of Windows-1256.
    QByteArray upperHalf;
    for (int b = 0x80; b <= 0xFF; ++b) upperHalf.append(static_cast<char>(b));
    const QString binaryPort = QStringLiteral(
                                   "!\"#$%&'()*+,-./0123456789:;<=>?@ABCDEFGHIJKLMNOPQRSTUVWXYZ[\\]"
                                   "^_`abcdefghijklmnopqrstuvwxyz{|}~\x7F") +
                               windows1256ByIconv(upperHalf.toStdString());

    const std::vector<Case> cases = {
        {"empty file", "", good.password, noLocalServer},
        {"binary bytes", settingsFile(binary, "\x01" + everyByte()), good.password,
         literal(QStringLiteral("'%1' is not a valid integer value.").arg(binaryPort))},
        // The server line's first byte is NUL, where the client library's text ends: it reads
        // an empty name.
        {"binary bytes but the port", settingsFile(binary, port), good.password, noLocalServer},
        {"a megabyte host name", settingsFile(megabyteHost, port), good.password,
         QStringLiteral("Unknown server host 'h{100,}.*")},
        {"a line beyond the longest accepted", overLong + "\r\n", good.password,
         QStringLiteral("A line of \".*/wadrinIP\\.txt\" is longer than 16777216 bytes\\.")},
        {"port beyond 65535", settingsFile(good, "70000"), good.password,
         literal(QStringLiteral("Invalid port number 70000."))},
        {"negative port", settingsFile(good, "-1"), good.password,
         literal(QStringLiteral("Invalid port number -1."))},
        {"port beyond 32 bits", settingsFile(good, "99999999999"), good.password,
         literal(QStringLiteral("'99999999999' is not a valid integer value."))},
        {"port of blanks", settingsFile(good, "   "), good.password,
         literal(QStringLiteral("'' is not a valid integer value."))},
        {"unreachable server", settingsFile(unreachable, QByteArray::number(closed.port())),
         good.password, QStringLiteral("Can't connect to server on '127\\.0\\.0\\.1' \\(\\d+\\)")},
        {"a server that never answers",
         settingsFile(silentServer, QByteArray::number(silentServer.port)), good.password,
         QStringLiteral("Lost connection to server at 'handshake: reading initial communication "
                        "packet', system error: \\d+\\.")},
        {"wrong password", settingsFile(good, port), good.password + "-wrong",
         literal(QStringLiteral("Access denied for user '%1'@")
                     .arg(QString::fromStdString(good.user))) +
             QStringLiteral("'[^']*' \\(using password: YES\\)")},
    };

    // All at once, each on a workstation of its own. The clock starts just before the posting
    // window: every tick of its five minutes reads the database and meets the fault again, which
    // leaves room for ticks that each wait the whole connect timeout for a silent server.
    std::vector<std::unique_ptr<Workstation>> stations;
    std::vector<QProcess*> programs;
    for (const Case& c : cases) {
        stations.push_back(std::make_unique<Workstation>());
        stations.back()->writeSettingsFile(c.settings);
        stations.back()->setPassword(c.password);
        programs.push_back(stations.back()->start(QStringLiteral("2023-03-14 13:59:58")));
    }

    for (std::size_t i = 0; i < cases.size(); ++i) {
        SCOPED_TRACE(cases[i].name);
        Workstation& station = *stations[i];
        QProcess* program = programs[i];
        // Three messages: the start-up's and at least two ticks' more, so the loop goes on.
        EXPECT_TRUE(waitFor([&] { return station.errorBoxLines(program).size() >= 3; }, 60000))
            << "messages: " << station.errorBoxLines(program).join(u'|').toStdString();
        const QStringList lines = station.errorBoxLines(program);
        ASSERT_FALSE(lines.isEmpty());
        const QRegularExpression expected(QRegularExpression::anchoredPattern(cases[i].firstError));
        ASSERT_TRUE(expected.isValid()) << cases[i].firstError.toStdString();
        EXPECT_TRUE(expected.match(lines.first()).hasMatch())
            << lines.first().left(2000).toStdString();
        EXPECT_FALSE(
            station.standardError(program).contains(QString::fromStdString(cases[i].password)));
        EXPECT_EQ(program->state(), QProcess::Running);
        EXPECT_TRUE(Workstation::terminate(program));
    }
    EXPECT_EQ(db.count("Traceop"), 0);
}

}  // namespace
}  // namespace wadrin::test
