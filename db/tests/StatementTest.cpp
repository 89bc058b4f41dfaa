/*
 * Exercises Statement against a scratch database through gtest. The fixture creates a
 * ScratchDatabase named after the running test, configures the session's connection for it, and
 * adds its own reader statement beside the session's rowWriter and lookups. Tests write through
 * Statement parameters and check the stored values with the helper's raw SQL (rows, scalar), or
 * seed rows with raw SQL and read them back through Statement fields. Further cases cover name
 * lookup in any letter case, the reset, anyRow and firstField helpers, reuse of prepared texts, a
 * lost connection, connection failures, and batched added rows.
 */
#include <gtest/gtest.h>
#include <mysql.h>

#include <functional>
#include <stdexcept>
#include <utility>

#include "db/Errors.h"
#include "db/Session.h"
#include "support/AddedRows.h"
#include "support/TestDatabase.h"

using namespace wadrin;
using wadrin::test::preparedOn;
using wadrin::test::ScratchDatabase;

class StatementTest : public ::testing::Test {
  protected:
    // Members are built in declaration order (db, session, reader), so the connection reader holds
    // already exists when the body configures it for the scratch database.
    StatementTest() : db(wadrin::test::currentTestName()) { db.configure(session.connection); }
    ScratchDatabase db;
    Session session;
    // A statement object of the test's own on the session's connection.
    Statement reader{session.connection, QStringLiteral("reader")};
};

// Reading the field "Nope" and binding the parameter "X7" fail with the messages that name them.
void expectUnknownNamesFail(const std::function<void()>& readNope,
                            const std::function<void()>& bindX7) {
    // Each case pairs an action with the exact message it must raise. Pointers keep the
    // std::function objects from being copied. An action that returns normally is recorded by
    // ADD_FAILURE, and the loop goes on to the next case; an exception of another type leaves the
    // test.
    const std::pair<const std::function<void()>*, QString> cases[] = {
        {&readNope, QStringLiteral("Field 'Nope' not found")},
        {&bindX7, QStringLiteral("Parameter 'X7' not found")}};
    for (const auto& [act, message] : cases) {
        try {
            (*act)();
            ADD_FAILURE() << "no error: " << message.toStdString();
        } catch (const Error& e) {
            EXPECT_EQ(e.message(), message);
        }
    }
}

TEST_F(StatementTest, EachKindIsBoundAndReadBack) {
    // rowWriter belongs to the session, so clearText drops any text an earlier use left before the
    // insert is built.
    Statement& q = session.rowWriter;
    q.clearText();
    q.addLine(QStringLiteral("insert into InvDetails (DocNo, SERVICE, Price, XDate, XTime)"));
    // Placeholders match in any letter case: :x4 is set below as X4, and :X1 as x1.
    q.addLine(QStringLiteral(" Values (:X1, :X2, :X3, :x4, :X5)"));
    q.paramNamed(QStringLiteral("x1")).setInteger(-2147483647);
    // The value holds a quote, a semicolon, a comment marker and a placeholder-like :X9. The
    // stored row shows it went in as one parameter value and was not read as SQL.
    q.paramNamed(QStringLiteral("X2")).setString(QStringLiteral("it's ; -- :X9 \"quoted\""));
    q.paramNamed(QStringLiteral("X3")).setFloat(100.12345);
    // The date carries 0.75 of a day, yet XDate reads back as 2023-03-14 only, so the day's
    // fraction does not reach the DATE column.
    q.paramNamed(QStringLiteral("X4")).setDate(datetime::encodeDate(2023, 3, 14) + 0.75);
    q.paramNamed(QStringLiteral("X5")).setTime(datetime::encodeTime(13, 59, 58, 900));
    q.exec();

    EXPECT_EQ(db.rows("SELECT DocNo, SERVICE, Price, XDate, XTime FROM InvDetails"),
              (std::vector<wadrin::test::Row>{{"-2147483647", "it's ; -- :X9 \"quoted\"",
                                               "100.12345", "2023-03-14", "13:59:58"}}));

    Statement& r = session.lookups;
    // lookups may still hold an open result from other use, so it is closed before its text is
    // replaced.
    r.close();
    r.clearText();
    // Column and table names here, and the field names read below, differ in letter case from the
    // insert, yet the same columns are found.
    r.addLine(QStringLiteral("select docno, Service, PRICE, xdate, xtime from invdetails"));
    r.open();
    EXPECT_EQ(r.fieldNamed(QStringLiteral("DocNo")).asInteger(), -2147483647);
    EXPECT_EQ(r.fieldNamed(QStringLiteral("SERVICE")).asString(),
              QStringLiteral("it's ; -- :X9 \"quoted\""));
    // Exact equality holds because 100.12345 comes back as the same double that was bound.
    EXPECT_EQ(r.fieldNamed(QStringLiteral("price")).asFloat(), 100.12345);
    EXPECT_EQ(r.fieldNamed(QStringLiteral("XDATE")).asDateTime(),
              datetime::encodeDate(2023, 3, 14));
    // A TIME column without fraction drops the milliseconds.
    EXPECT_EQ(r.fieldNamed(QStringLiteral("XTime")).asDateTime(), datetime::encodeTime(13, 59, 58));
}

TEST_F(StatementTest, FractionsOfASecondAreKeptByFractionalTimeColumns) {
    Statement& q = session.rowWriter;
    q.clearText();
    q.addLine(QStringLiteral("Insert into DailyRate (XDate,XTime) Values (:X1, :X2)"));
    q.paramNamed(QStringLiteral("X1")).setDate(datetime::encodeDate(2023, 3, 14));
    q.paramNamed(QStringLiteral("X2")).setTime(datetime::encodeTime(14, 0, 0, 123));
    q.exec();
    EXPECT_EQ(db.scalar("SELECT XTime FROM DailyRate"), "14:00:00.123");
}

TEST_F(StatementTest, ReadsEveryColumnTypeOfItsKind) {
    // One row with a value of each column type, then one row of NULLs, which the loop below reads.
    db.exec(
        "CREATE TABLE kinds (i INT, b BIGINT, d DECIMAL(10,3), f DOUBLE, dt DATE, tm TIME(3), "
        "dtm DATETIME(3), c CHAR(5), v VARCHAR(400), t TEXT);"
        "INSERT INTO kinds VALUES (7, 9000000000, 12.345, 0.5, '2023-03-14', '05:59:59.250', "
        "'2023-03-14 13:59:59.500', 'ab', REPEAT('x', 400), 'long text');"
        "INSERT INTO kinds VALUES (NULL, NULL, NULL, NULL, NULL, NULL, NULL, NULL, NULL, NULL)");
    Statement& q = reader;
    q.addLine(QStringLiteral("SELECT * FROM kinds"));
    q.open();
    // ASSERT stops the test here, so no reads run on rows that are not there.
    ASSERT_EQ(q.rowCount(), 2);
    EXPECT_EQ(q.fieldNamed(QStringLiteral("I")).asInteger(), 7);
    // An INT column also reads as its decimal text.
    EXPECT_EQ(q.fieldNamed(QStringLiteral("i")).asString(), QStringLiteral("7"));
    EXPECT_EQ(q.fieldNamed(QStringLiteral("d")).asFloat(), 12.345);
    EXPECT_EQ(q.fieldNamed(QStringLiteral("f")).asFloat(), 0.5);
    EXPECT_EQ(q.fieldNamed(QStringLiteral("dt")).asDateTime(), datetime::encodeDate(2023, 3, 14));
    // TIME(3) keeps the fraction: 5:59:59.250 is 21599 s, which is 21599250 ms of the day.
    EXPECT_EQ(datetime::millisecondsOfDay(q.fieldNamed(QStringLiteral("tm")).asDateTime()),
              (5 * 3600 + 59 * 60 + 59) * 1000 + 250);
    EXPECT_EQ(q.fieldNamed(QStringLiteral("dtm")).asDateTime(),
              datetime::encodeDate(2023, 3, 14) + datetime::encodeTime(13, 59, 59, 500));
    EXPECT_EQ(q.fieldNamed(QStringLiteral("c")).asString(), QStringLiteral("ab"));
    EXPECT_EQ(q.fieldNamed(QStringLiteral("v")).asString(), QString(400, QLatin1Char('x')));
    EXPECT_EQ(q.fieldNamed(QStringLiteral("t")).asString(), QStringLiteral("long text"));

    // On the NULL row every reader yields zero, 0.0 or an empty string, whatever the column type.
    q.next();
    for (const char* column : {"i", "b", "d", "f", "dt", "tm", "dtm", "c", "v", "t"}) {
        const Field f = q.fieldNamed(QString::fromLatin1(column));
        EXPECT_TRUE(f.isNull()) << column;
        EXPECT_EQ(f.asInteger(), 0) << column;
        EXPECT_EQ(f.asFloat(), 0.0) << column;
        EXPECT_EQ(f.asDateTime(), 0.0) << column;
        EXPECT_EQ(f.asString(), QString()) << column;
    }
    // A second next after the last row leaves the statement at its end.
    q.next();
    EXPECT_TRUE(q.atEnd());
}

TEST_F(StatementTest, EmptyResultsReadAsZeroAndUnknownNamesFail) {
    Statement& q = session.lookups;
    // No DailyRate row is inserted by this test, so MAX gives one row holding NULL, which reads as
    // 0.0.
    q.addLine(QStringLiteral("Select Max(XDate) as XDate From Dailyrate"));
    q.open();
    EXPECT_EQ(q.fieldNamed(QStringLiteral("XDate")).asDateTime(), 0.0);

    q.close();
    q.clearText();
    q.addLine(QStringLiteral("SELECT XDATE"));
    q.addLine(QStringLiteral("FROM DailyRate"));
    q.addLine(QStringLiteral("WHERE XDATE= :D1"));
    // A date of 1.0 matches no row. Fields of the empty result still read as 0 and as an empty
    // string instead of raising.
    q.paramNamed(QStringLiteral("d1")).setDate(1.0);
    q.open();
    EXPECT_TRUE(q.isEmpty());
    EXPECT_EQ(q.fieldNamed(QStringLiteral("xdate")).asInteger(), 0);
    EXPECT_EQ(q.fieldNamed(QStringLiteral("xdate")).asString(), QString());

    // The lambdas capture q by reference, so the lookups run on the result just opened.
    expectUnknownNamesFail([&] { q.fieldNamed(QStringLiteral("Nope")); },
                           [&] { q.paramNamed(QStringLiteral("X7")); });
}

TEST_F(StatementTest, ResetReplacesTheTextAndTheHelpersCloseTheResult) {
    // One row for 2023-03-14 at 14:00, so only the first case below finds a row.
    db.exec("INSERT INTO DailyRate (XDate, XTime) VALUES ('2023-03-14', '14:00:00')");
    Statement& q = session.lookups;
    q.addLine(QStringLiteral("SELECT 1 AS One"));
    q.open();
    ASSERT_TRUE(q.isActive());

    // reset closes the open result and replaces the whole text. Its lines are joined with
    // newlines, as sqlText shows.
    q.reset({u"SELECT XTime", u"FROM DailyRate", u"WHERE XDATE= :d1"});
    EXPECT_FALSE(q.isActive());
    EXPECT_EQ(q.sqlText(), QStringLiteral("SELECT XTime\nFROM DailyRate\nWHERE XDATE= :d1"));

    struct Case {
        DateTimeValue date;
        bool found;
        DateTimeValue time;
    };
    // The date that has a row yields its time and a non-null field. The date without one yields a
    // null field that reads as 0.0.
    const Case cases[] = {{datetime::encodeDate(2023, 3, 14), true, datetime::encodeTime(14, 0, 0)},
                          {datetime::encodeDate(2023, 3, 15), false, 0.0}};
    for (const Case& c : cases) {
        // param takes a plain name and matches :d1 regardless of letter case, like paramNamed.
        q.param("D1").setDate(c.date);
        EXPECT_EQ(q.anyRow(), c.found);
        EXPECT_FALSE(q.isActive());
        // Like anyRow, firstField runs the text and leaves the statement closed afterwards.
        const Field first = q.firstField("xtime");
        EXPECT_FALSE(q.isActive());
        EXPECT_EQ(first.isNull(), !c.found);
        EXPECT_EQ(first.asDateTime(), c.time);
    }
    EXPECT_EQ(q.executions(), 1u + 2 * 2);  // the first text, then each helper once a date

    // The parameter still holds 2023-03-15 from the last case, so the result is empty and XTIME
    // reads 0.0.
    q.open();
    EXPECT_EQ(q.field("XTIME").asDateTime(), 0.0);
    expectUnknownNamesFail([&] { q.field("Nope"); }, [&] { q.param("X7"); });
}

TEST_F(StatementTest, TableNamesInOtherLetterCaseNameOneTable) {
    db.exec("INSERT INTO DailyRate (XDate) VALUES ('2023-03-14')");
    Statement& q = session.lookups;
    q.addLine(QStringLiteral("Select Max(XDate) as XDate From Dailyrate"));
    q.open();
    EXPECT_EQ(q.fieldNamed(QStringLiteral("XDate")).asDateTime(),
              datetime::encodeDate(2023, 3, 14));
}

TEST_F(StatementTest, ArabicIsStoredAsWindows1256BytesAndReadBack) {
    const QString text = QStringLiteral("ايجــــــار آلـــــي");
    Statement& q = session.rowWriter;
    q.addLine(QStringLiteral("Insert into Traceop (Operation) Values(:X1)"));
    q.paramNamed(QStringLiteral("X1")).setString(text);
    q.exec();
    // The stored bytes are compared as hex, so the check is on the column's bytes themselves
    // rather than on a decoding of them.
    EXPECT_EQ(db.scalar("SELECT HEX(Operation) FROM Traceop"),
              "C7EDCCDCDCDCDCDCDCC7D120C2E1DCDCDCDCDCED");

    Statement& r = reader;
    r.addLine(QStringLiteral("Select Operation From Traceop"));
    r.open();
    EXPECT_EQ(r.fieldNamed(QStringLiteral("Operation")).asString(), text);
}

TEST_F(StatementTest, PreparedTextsAreReusedAndServerErrorsPassThrough) {
    Statement& q = reader;
    // The same text opened three times with three room numbers must add one to preparedOn.
    // Reopening after close must add none.
    const long long before = preparedOn(session.connection);
    for (int room = 1; room <= 3; ++room) {
        q.close();
        q.clearText();
        q.addLine(QStringLiteral("Select roomno From cashsp Where roomno= :X1"));
        q.paramNamed(QStringLiteral("X1")).setInteger(room);
        q.open();
    }
    EXPECT_EQ(q.executions(), 3u);
    EXPECT_EQ(preparedOn(session.connection), before + 1);
    q.close();
    q.open();
    EXPECT_EQ(preparedOn(session.connection), before + 1);

    q.close();
    q.clearText();
    q.addLine(QStringLiteral("Select Nothing From NoSuchTable"));
    try {
        q.open();
        ADD_FAILURE();
    } catch (const DatabaseError& e) {
        // The server's message is passed through. The table name is searched without regard to
        // case, so the check holds however its letters come back.
        EXPECT_NE(e.message().indexOf(QStringLiteral("nosuchtable"), 0, Qt::CaseInsensitive), -1);
    }
    // The connection is still usable after a statement error.
    EXPECT_TRUE(session.connection.isOpen());
}

TEST_F(StatementTest, ALostConnectionIsOpenedAgainByTheNextStatement) {
    Statement& q = session.lookups;
    q.addLine(QStringLiteral("SELECT CONNECTION_ID() AS id"));
    q.open();
    const int first = q.fieldNamed(QStringLiteral("id")).asInteger();
    // The KILL runs on the helper's own connection and ends the session's server connection, which
    // the session does not yet know.
    db.exec("KILL " + std::to_string(first));

    q.close();
    // The first open after the kill fails and leaves the connection closed. The open after close
    // below reconnects, and CONNECTION_ID then differs.
    EXPECT_THROW(q.open(), DatabaseError);
    EXPECT_FALSE(session.connection.isOpen());

    q.close();
    q.open();
    EXPECT_NE(q.fieldNamed(QStringLiteral("id")).asInteger(), first);
}

TEST(Connection, UnreachableServerWrongPasswordAndBadPortFailWithAClearMessage) {
    ScratchDatabase db(wadrin::test::currentTestName(), false);
    Session session;
    db.configure(session.connection);
    // With a wrong password the message must start with the server's denial and must not contain
    // the password text.
    session.connection.settings().password = QStringLiteral("wrong");
    try {
        session.connection.open();
        ADD_FAILURE();
    } catch (const DatabaseError& e) {
        EXPECT_TRUE(e.message().startsWith(QStringLiteral("Access denied"))) << e.what();
        EXPECT_EQ(e.message().indexOf(QStringLiteral("wrong")), -1);
    }
    // Port 1 has no server listening, so the open fails with a DatabaseError.
    session.connection.settings().port = 1;
    EXPECT_THROW(session.connection.open(), DatabaseError);
    // A port beyond 65535 would be taken modulo 65536 by the client and reach another service.
    session.connection.settings().port = test::TestServer::get().port + 65536;
    try {
        session.connection.open();
        ADD_FAILURE();
    } catch (const DatabaseError& e) {
        EXPECT_TRUE(e.message().startsWith(QStringLiteral("Invalid port number"))) << e.what();
    }
    EXPECT_FALSE(session.connection.isOpen());
}

// A MariaDB server takes the rows as arrays of parameters: one execution for thousands of rows,
// whatever the text. A parameter whose kind changes from row to row cannot be one array: those
// rows go as statements of many rows, as on a cluster node (the cluster tests).
TEST_F(StatementTest, AddedRowsGoInOneExecutionInTheirOrder) {
    // Each case is run by checkAddedRows, which reads the written rows back through db.rows.
    wadrin::test::checkAddedRows(session, [this](const std::string& sql) { return db.rows(sql); },
                                 {{"thousands of rows", 0, 9000, false, 1, 1},
                                  {"a handful", 1, 5, false, 1, 1},
                                  {"another VALUES", 2, 4, false, 1, 1},
                                  {"kinds that change", 0, 9000, true, 3, 2},
                                  {"kinds that change, another VALUES", 2, 4, true, 4, 0}});
}
