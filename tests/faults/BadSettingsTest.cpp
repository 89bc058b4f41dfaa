// The real program started with settings files that are empty, binary, absurdly long or wrong:
// each time a clear message on standard error, no crash, and an event loop that goes on ticking.
#include <gtest/gtest.h>

#include <QProcess>
#include <QTcpServer>
#include <memory>

#include "support/ProgramRunner.h"
#include "support/TestDatabase.h"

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

// A port on this machine that nobody listens on.
int closedPort() {
    QTcpServer probe;
    if (!probe.listen(QHostAddress::LocalHost)) return 1;
    return probe.serverPort();
}

struct Case {
    const char* name;
    QByteArray settings;
    std::string password;
    QString firstError;  // part of the first message shown
};

TEST(BadSettings, EachIsReportedAndTheProgramGoesOnTicking) {
    ScratchDatabase db(currentTestName());
    const DatabaseAddress good = addressOf(db);
    const QByteArray port = QByteArray::number(good.port);
    DatabaseAddress megabyteHost = good;
    megabyteHost.host = std::string(1 << 20, 'h');
    DatabaseAddress binary = good;
    binary.host = binary.user = binary.database = everyByte().toStdString();
    DatabaseAddress unreachable = good;
    unreachable.host = "127.0.0.1";
    QByteArray overLong(17 << 20, 'x');
    // A server that takes the connection and never says a word.
    QTcpServer silent;
    ASSERT_TRUE(silent.listen(QHostAddress::LocalHost));
    DatabaseAddress silentServer = unreachable;
    silentServer.port = silent.serverPort();

    const std::vector<Case> cases = {
        {"empty file", "", good.password, QStringLiteral("Can't connect")},
        {"binary bytes", settingsFile(binary, "\x01" + everyByte()), good.password,
         QStringLiteral("is not a valid integer value")},
        {"binary bytes but the port", settingsFile(binary, port), good.password,
         QStringLiteral("")},
        {"a megabyte host name", settingsFile(megabyteHost, port), good.password,
         QStringLiteral("")},
        {"a line beyond the longest accepted", overLong + "\r\n", good.password,
         QStringLiteral("is longer than")},
        {"port beyond 65535", settingsFile(good, "70000"), good.password,
         QStringLiteral("Invalid port number 70000.")},
        {"negative port", settingsFile(good, "-1"), good.password,
         QStringLiteral("Invalid port number -1.")},
        {"port beyond 32 bits", settingsFile(good, "99999999999"), good.password,
         QStringLiteral("'99999999999' is not a valid integer value.")},
        {"port of blanks", settingsFile(good, "   "), good.password,
         QStringLiteral("'' is not a valid integer value.")},
        {"unreachable server", settingsFile(unreachable, QByteArray::number(closedPort())),
         good.password, QStringLiteral("Can't connect")},
        {"a server that never answers",
         settingsFile(silentServer, QByteArray::number(silentServer.port)), good.password,
         QStringLiteral("")},
        {"wrong password", settingsFile(good, port), good.password + "-wrong",
         QStringLiteral("Access denied")},
    };

    // All at once, each on a workstation of its own; the clock starts just before an hour, so
    // that every tick of its first minute reads the last-posting date and meets the fault again.
    std::vector<std::unique_ptr<Workstation>> stations;
    std::vector<QProcess*> programs;
    for (const Case& c : cases) {
        stations.push_back(std::make_unique<Workstation>());
        stations.back()->writeSettingsFile(c.settings);
        stations.back()->setPassword(c.password);
        programs.push_back(stations.back()->start(QStringLiteral("2023-03-14 09:59:58")));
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
        EXPECT_TRUE(lines.first().contains(cases[i].firstError)) << lines.first().toStdString();
        std::cerr << cases[i].name << ": " << lines.first().left(200).toStdString() << "\n";
        EXPECT_FALSE(
            station.standardError(program).contains(QString::fromStdString(cases[i].password)));
        EXPECT_EQ(program->state(), QProcess::Running);
        EXPECT_TRUE(Workstation::terminate(program));
    }
    EXPECT_EQ(db.count("Traceop"), 0);
}

}  // namespace
}  // namespace wadrin::test
