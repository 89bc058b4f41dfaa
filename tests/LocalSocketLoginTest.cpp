// A server on the same machine reached through its socket file: the connection never leaves the
// machine, so the SHA-256 methods give such a server the password itself, as they give a server
// that proved itself over TLS, without TLS or a key of the administrator's. Its own program: the
// client library takes the socket's path from MYSQL_UNIX_PORT once, when it is first used.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <QTemporaryDir>
#include <string>

#include "db/Connection.h"
#include "db/Errors.h"
#include "support/StandInServer.h"

using namespace wadrin;
using test::StandInServer;

namespace {

const std::string kPassword = "Pw-for-the-own-machine-7";

TEST(LocalSocketLogin, TheSha256MethodsGiveTheServerOnThisMachineThePassword) {
    QTemporaryDir folder;
    const std::string socket = folder.filePath(QStringLiteral("mysqld.sock")).toStdString();
    ASSERT_EQ(::setenv("MYSQL_UNIX_PORT", socket.c_str(), 1), 0);
    for (const std::string method : {"caching_sha2_password", "sha256_password"}) {
        SCOPED_TRACE(method);
        StandInServer standIn(
            {.askedMethod = method, .acceptedPassword = kPassword, .unixSocket = socket});
        ConnectionSettings settings;
        settings.server = QStringLiteral("localhost");
        settings.port = 0;
        settings.userName = QStringLiteral("wadrin");
        settings.password = QString::fromStdString(kPassword);
        settings.database.clear();
        Connection connection;
        connection.configure(settings);
        std::string error;
        try {
            connection.open();
        } catch (const DatabaseError& e) {
            error = e.message().toStdString();
        }
        const StandInServer::Record record = standIn.lastConnection();
        ASSERT_TRUE(record.loginArrived) << error;
        EXPECT_FALSE(record.keyRequested);
        // In, and the first statement after the login met the stand-in's error.
        EXPECT_TRUE(record.loggedIn) << error;
        EXPECT_NE(error.find("The stand-in answers no statements"), std::string::npos) << error;
        ::unlink(socket.c_str());
    }
}

}  // namespace
