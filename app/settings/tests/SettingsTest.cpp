/*
 * Checks how start-up reads the connection settings file: which lines become server, user,
 * database and port, how blanks, line ends, control characters and bad ports are handled, and that
 * lines past the eighth or longer than the limit are never held. Each case writes a file to a
 * fresh temporary folder and runs the real start-up step on a window whose connection already
 * points at a scratch database. The test then compares what the window and the connection took
 * with the expected values.
 */
#include <gtest/gtest.h>

#include <QFile>
#include <QTemporaryDir>
#include <optional>

#include "app/desktop/WindowStartUp.h"
#include "app/settings/ConnectionSettingsFile.h"
#include "app/startup/StartUp.h"
#include "base/Error.h"
#include "support/FakeClock.h"
#include "support/PostingInternals.h"
#include "support/TemporaryHome.h"
#include "support/TestDatabase.h"
#include "ui/PosterWindow.h"

namespace wadrin {
namespace {

// Registered as a global gtest environment, so it is set up before any test in this program runs.
const auto* const kHome = ::testing::AddGlobalTestEnvironment(new test::TemporaryHomeEnvironment);

// What start-up took from the file: lines 1, 2, 7 and 8, the last two as database and port.
struct Taken {
    QString server;
    QString user;
    QString database;
    std::optional<int> port;
    // The message of the Error start-up raised; empty when it ran through.
    QString error;
};

// Runs the start-up step itself on the file. The form's connection is open already, to the
// scratch database, so start-up's opening of it has nothing to do and no server that a file
// names is ever dialled; the connection's settings show what start-up took from each line.
Taken takenByStartUp(const test::ScratchDatabase& db, const QString& path) {
    test::FixedClock clock(datetime::encodeDate(2023, 3, 14));
    PostingSystem posting(clock);
    PosterWindow form(posting);
    Connection& connection = test::PostingInternals::connection(form.posting());
    db.configure(connection);
    connection.open();

    Taken taken;
    try {
        WindowStartUp startUpView(form);
        // run() may throw after some lines were already taken; catching here keeps those partial
        // settings readable below.
        StartUp(posting, startUpView, path).run();
    } catch (const Error& e) {
        taken.error = e.message();
    }
    // Read after the catch, so a refused port still shows the server, user and database taken
    // before it.
    const ConnectionSettings& settings = connection.settings();
    taken.server = form.connectionServer();
    taken.user = form.connectionUser();
    taken.database = settings.database;
    // The port is only taken on success, so every case that expects an error also expects
    // std::nullopt.
    if (taken.error.isEmpty()) {
        EXPECT_EQ(settings.server, form.connectionServer());
        EXPECT_EQ(settings.userName, form.connectionUser());
        taken.port = settings.port;
    }
    return taken;
}

QString writeFile(const QTemporaryDir& dir, const QByteArray& bytes) {
    const QString path = dir.filePath(QStringLiteral("wadrinIP.txt"));
    QFile f(path);
    // A short write counts as failure; throwing stops the run rather than testing a truncated
    // file.
    if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate) || f.write(bytes) != bytes.size())
        throw std::runtime_error("cannot write the settings file");
    return path;
}

struct Case {
    const char* name;
    QByteArray bytes;
    QString server;
    QString user;
    QString database;
    std::optional<int> port;
    QString error;
};

TEST(ConnectionSettingsFileTest, TakesServerUserDatabaseAndPortFromTheirLines) {
    const QByteArray bom("\xEF\xBB\xBF");
    // One mebibyte of 'h': far below the line limit, so it is expected whole as the server.
    const QByteArray longServer(1024 * 1024, 'h');
    const std::vector<Case> cases = {
        {"two lines", "db.example\r\nclerk\r\n", "db.example", "clerk", "hotel", 3306, {}},
        {"empty file", "", "", "", "hotel", 3306, {}},
        {"eight lines LF",
         "srv\nusr\n3\n4\n5\n6\nrooms\n 3307 \n",
         "srv",
         "usr",
         "rooms",
         3307,
         {}},
        {"eight lines CR LF",
         "srv\r\nusr\r\n3\r\n4\r\n5\r\n6\r\nrooms\r\n 3307 \r\n",
         "srv",
         "usr",
         "rooms",
         3307,
         {}},
        {"last line without line end", "srv\nusr\n\n\n\n\n\n3310", "srv", "usr", "hotel", 3310, {}},
        {"control characters around the port",
         "s\nu\n\n\n\n\n\n\t\x01"
         "3307\x1f\r\n",
         "s",
         "u",
         "hotel",
         3307,
         {}},
        {"blanks-only port", "s\nu\n\n\n\n\n\n   \n", "s", "u", "hotel", std::nullopt,
         "'' is not a valid integer value"},
        {"non-numeric port", "s\nu\n\n\n\n\n\n 33o6 \n", "s", "u", "hotel", std::nullopt,
         "'33o6' is not a valid integer value"},
        {"port beyond 32 bits", "s\nu\n\n\n\n\n\n2147483648\n", "s", "u", "hotel", std::nullopt,
         "'2147483648' is not a valid integer value"},
        {"blanks kept in lines 1, 2 and 7",
         " srv \n usr\n\n\n\n\n hotel\n",
         " srv ",
         " usr",
         " hotel",
         3306,
         {}},
        {"byte-order mark stays in line 1",
         bom + "srv\nusr\n",
         QStringLiteral("\u00EF\u00BB\u061Fsrv"),
         "usr",
         "hotel",
         3306,
         {}},
        {"ninth and later lines change nothing",
         "srv\nusr\n3\n4\n5\n6\nrooms\n3307\n9999\nother\n",
         "srv",
         "usr",
         "rooms",
         3307,
         {}},
        {"unused lines 3 to 6 are skipped",
         "srv\nusr\nx\ny\nz\n3308\n\n\n",
         "srv",
         "usr",
         "hotel",
         3306,
         {}},
        {"Windows-1256 user name",
         "srv\n\xE3\xCF\xED\xD1\n",
         "srv",
         QStringLiteral("\u0645\u062F\u064A\u0631"),
         "hotel",
         3306,
         {}},
        {"a line of one megabyte",
         longServer + "\nusr\n",
         QString::fromLatin1(longServer),
         "usr",
         "hotel",
         3306,
         {}},
    };
    // One scratch database serves every case; each file lives in its own QTemporaryDir, removed at
    // the end of the iteration.
    const test::ScratchDatabase db(test::currentTestName());
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QTemporaryDir dir;
        ASSERT_TRUE(dir.isValid());
        const Taken taken = takenByStartUp(db, writeFile(dir, c.bytes));
        EXPECT_EQ(taken.server, c.server);
        EXPECT_EQ(taken.user, c.user);
        EXPECT_EQ(taken.database, c.database);
        // For example, "2147483648" is one more than the largest signed 32-bit value, so it is
        // refused like "33o6".
        EXPECT_EQ(taken.port, c.port);
        EXPECT_EQ(taken.error, c.error);
    }
}

TEST(ConnectionSettingsFileTest, MissingFileOrFolderDoesNotExistAndCannotBeOpened) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    // A path with no file behind it: exists() is false and open() throws.
    ConnectionSettingsFile missing(dir.filePath(QStringLiteral("wadrinIP.txt")));
    EXPECT_FALSE(missing.exists());
    EXPECT_THROW(missing.open(), Error);

    // A folder counts as not existing, even though the path is there.
    ConnectionSettingsFile folder(dir.path());
    EXPECT_FALSE(folder.exists());

    ConnectionSettingsFile present(writeFile(dir, ""));
    EXPECT_TRUE(present.exists());
}

TEST(ConnectionSettingsFileTest, LinesBeyondTheEighthAreNeverReadAndOverlongLinesRefused) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const test::ScratchDatabase db(test::currentTestName());
    // Zero bytes hold no line end. The files stay near the limit in size (sparse where the file
    // system allows it).
    const qint64 overLimit = ConnectionSettingsFile::kMaxLineBytes + 64 * 1024;

    // Eight short lines followed by a ninth longer than the limit: reading it would fail.
    const QString path = writeFile(dir, "srv\nusr\n\n\n\n\nrooms\n3307\n");
    {
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::ReadWrite));
        // resize() pads with zero bytes, which hold no line end, so line nine runs past the limit;
        // start-up still succeeds because it stops after line eight.
        ASSERT_TRUE(f.resize(f.size() + overLimit));
    }
    const Taken taken = takenByStartUp(db, path);
    EXPECT_EQ(taken.error, QString());
    EXPECT_EQ(taken.database, QStringLiteral("rooms"));
    EXPECT_EQ(taken.port, 3307);

    // A first line longer than the limit is refused instead of being held in memory.
    const QString noLines = dir.filePath(QStringLiteral("noLines.txt"));
    {
        QFile f(noLines);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        // A file of zero bytes only: its first line is already over the limit.
        ASSERT_TRUE(f.resize(overLimit));
    }
    // The refusal names the file, so the user knows which one to fix.
    EXPECT_EQ(takenByStartUp(db, noLines).error,
              QStringLiteral("A line of \"%1\" is longer than 16777216 bytes").arg(noLines));
}

}  // namespace
}  // namespace wadrin
