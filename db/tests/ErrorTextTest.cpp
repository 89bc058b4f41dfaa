// Messages of the server and of the client (through the same client calls) carry the session's
// texts in the workstation's code page (Windows-1256), Arabic names and values included; the error
// box must show them as written.
#include <gtest/gtest.h>

#include "db/Errors.h"
#include "db/Session.h"
#include "support/TestDatabase.h"

namespace wadrin {
namespace {

const QString kRoom = QStringLiteral("غرفة");
const QString kManager = QStringLiteral("مدير");

QString messageOf(const std::function<void()>& step) {
    try {
        step();
    } catch (const DatabaseError& e) {
        return e.message();
    }
    ADD_FAILURE() << "no database error";
    return {};
}

TEST(ErrorTexts, ArabicInServerAndClientMessagesReadsAsWritten) {
    test::ScratchDatabase db(test::currentTestName());
    db.exec("CREATE TABLE Names (Name VARCHAR(20) PRIMARY KEY) CHARACTER SET latin1");
    Session session;
    db.configure(session.connection);
    Statement& q = session.rowWriter;

    // A value in the server's message: the duplicate key.
    q.clearText();
    q.addLine(QStringLiteral("INSERT INTO Names (Name) VALUES (:X1)"));
    q.paramNamed(QStringLiteral("X1")).setString(kRoom);
    q.exec();
    const QString duplicate = messageOf([&] { q.exec(); });
    EXPECT_TRUE(duplicate.contains(QStringLiteral("'") + kRoom + QStringLiteral("'")))
        << duplicate.toStdString();

    // A name of the statement text in the server's message. (A column: table names are
    // lower-cased by the server as Latin-1 letters, which changes Arabic ones.)
    q.clearText();
    q.addLine(QStringLiteral("SELECT ") + kRoom + QStringLiteral(" FROM Names"));
    const QString unknownColumn = messageOf([&] { q.open(); });
    EXPECT_TRUE(unknownColumn.contains(QStringLiteral("'") + kRoom + QStringLiteral("'")))
        << unknownColumn.toStdString();

    // A refused login names the user as the settings gave it.
    Connection connection;
    ConnectionSettings settings = session.connection.settings();
    settings.userName = kManager;
    connection.configure(settings);
    const QString refused = messageOf([&] { connection.open(); });
    EXPECT_TRUE(refused.contains(QStringLiteral("'") + kManager + QStringLiteral("'")))
        << refused.toStdString();
}

}  // namespace
}  // namespace wadrin
