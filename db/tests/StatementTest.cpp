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
    StatementTest() : db(wadrin::test::currentTestName()) { db.configure(session.connection); }
    ScratchDatabase db;
    Session session;
    // A statement object of the test's own on the session's connection.
    Statement reader{session.connection, QStringLiteral("reader")};
};

// Reading the field "Nope" and binding the parameter "X7" fail with the messages that name them.
void expectUnknownNamesFail(const std::function<void()>& readNope,
                            const std::function<void()>& bindX7) {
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
    Statement& q = session.rowWriter;
    q.ClearSQL();
    q.AddSQL(QStringLiteral("insert into InvDetails (DocNo, SERVICE, Price, XDate, XTime)"));
    q.AddSQL(QStringLiteral(" Values (:X1, :X2, :X3, :x4, :X5)"));
    q.ParamByName(QStringLiteral("x1")).setInteger(-2147483647);
    q.ParamByName(QStringLiteral("X2")).setString(QStringLiteral("it's ; -- :X9 \"quoted\""));
    q.ParamByName(QStringLiteral("X3")).setFloat(100.12345);
    q.ParamByName(QStringLiteral("X4")).setDate(datetime::encodeDate(2023, 3, 14) + 0.75);
    q.ParamByName(QStringLiteral("X5")).setTime(datetime::encodeTime(13, 59, 58, 900));
    q.ExecSQL();

    EXPECT_EQ(db.rows("SELECT DocNo, SERVICE, Price, XDate, XTime FROM InvDetails"),
              (std::vector<wadrin::test::Row>{{"-2147483647", "it's ; -- :X9 \"quoted\"",
                                               "100.12345", "2023-03-14", "13:59:58"}}));

    Statement& r = session.lookups;
    r.Close();
    r.ClearSQL();
    r.AddSQL(QStringLiteral("select docno, Service, PRICE, xdate, xtime from invdetails"));
    r.Open();
    EXPECT_EQ(r.FieldByName(QStringLiteral("DocNo")).asInteger(), -2147483647);
    EXPECT_EQ(r.FieldByName(QStringLiteral("SERVICE")).asString(),
              QStringLiteral("it's ; -- :X9 \"quoted\""));
    EXPECT_EQ(r.FieldByName(QStringLiteral("price")).asFloat(), 100.12345);
    EXPECT_EQ(r.FieldByName(QStringLiteral("XDATE")).asDateTime(),
              datetime::encodeDate(2023, 3, 14));
    // A TIME column without fraction drops the milliseconds.
    EXPECT_EQ(r.FieldByName(QStringLiteral("XTime")).asDateTime(),
              datetime::encodeTime(13, 59, 58));
}

TEST_F(StatementTest, FractionsOfASecondAreKeptByFractionalTimeColumns) {
    Statement& q = session.rowWriter;
    q.ClearSQL();
    q.AddSQL(QStringLiteral("Insert into DailyRate (XDate,XTime) Values (:X1, :X2)"));
    q.ParamByName(QStringLiteral("X1")).setDate(datetime::encodeDate(2023, 3, 14));
    q.ParamByName(QStringLiteral("X2")).setTime(datetime::encodeTime(14, 0, 0, 123));
    q.ExecSQL();
    EXPECT_EQ(db.scalar("SELECT XTime FROM DailyRate"), "14:00:00.123");
}

TEST_F(StatementTest, ReadsEveryColumnTypeOfItsKind) {
    db.exec(
        "CREATE TABLE kinds (i INT, b BIGINT, d DECIMAL(10,3), f DOUBLE, dt DATE, tm TIME(3), "
        "dtm DATETIME(3), c CHAR(5), v VARCHAR(400), t TEXT);"
        "INSERT INTO kinds VALUES (7, 9000000000, 12.345, 0.5, '2023-03-14', '05:59:59.250', "
        "'2023-03-14 13:59:59.500', 'ab', REPEAT('x', 400), 'long text');"
        "INSERT INTO kinds VALUES (NULL, NULL, NULL, NULL, NULL, NULL, NULL, NULL, NULL, NULL)");
    Statement& q = reader;
    q.AddSQL(QStringLiteral("SELECT * FROM kinds"));
    q.Open();
    ASSERT_EQ(q.RecordCount(), 2);
    EXPECT_EQ(q.FieldByName(QStringLiteral("I")).asInteger(), 7);
    EXPECT_EQ(q.FieldByName(QStringLiteral("i")).asString(), QStringLiteral("7"));
    EXPECT_EQ(q.FieldByName(QStringLiteral("d")).asFloat(), 12.345);
    EXPECT_EQ(q.FieldByName(QStringLiteral("f")).asFloat(), 0.5);
    EXPECT_EQ(q.FieldByName(QStringLiteral("dt")).asDateTime(), datetime::encodeDate(2023, 3, 14));
    EXPECT_EQ(datetime::millisecondsOfDay(q.FieldByName(QStringLiteral("tm")).asDateTime()),
              (5 * 3600 + 59 * 60 + 59) * 1000 + 250);
    EXPECT_EQ(q.FieldByName(QStringLiteral("dtm")).asDateTime(),
              datetime::encodeDate(2023, 3, 14) + datetime::encodeTime(13, 59, 59, 500));
    EXPECT_EQ(q.FieldByName(QStringLiteral("c")).asString(), QStringLiteral("ab"));
    EXPECT_EQ(q.FieldByName(QStringLiteral("v")).asString(), QString(400, QLatin1Char('x')));
    EXPECT_EQ(q.FieldByName(QStringLiteral("t")).asString(), QStringLiteral("long text"));

    q.Next();
    for (const char* column : {"i", "b", "d", "f", "dt", "tm", "dtm", "c", "v", "t"}) {
        const Field f = q.FieldByName(QString::fromLatin1(column));
        EXPECT_TRUE(f.isNull()) << column;
        EXPECT_EQ(f.asInteger(), 0) << column;
        EXPECT_EQ(f.asFloat(), 0.0) << column;
        EXPECT_EQ(f.asDateTime(), 0.0) << column;
        EXPECT_EQ(f.asString(), QString()) << column;
    }
    q.Next();
    EXPECT_TRUE(q.Eof());
}

TEST_F(StatementTest, EmptyResultsReadAsZeroAndUnknownNamesFail) {
    Statement& q = session.lookups;
    q.AddSQL(QStringLiteral("Select Max(XDate) as XDate From Dailyrate"));
    q.Open();
    EXPECT_EQ(q.FieldByName(QStringLiteral("XDate")).asDateTime(), 0.0);

    q.Close();
    q.ClearSQL();
    q.AddSQL(QStringLiteral("SELECT XDATE"));
    q.AddSQL(QStringLiteral("FROM DailyRate"));
    q.AddSQL(QStringLiteral("WHERE XDATE= :D1"));
    q.ParamByName(QStringLiteral("d1")).setDate(1.0);
    q.Open();
    EXPECT_TRUE(q.IsEmpty());
    EXPECT_EQ(q.FieldByName(QStringLiteral("xdate")).asInteger(), 0);
    EXPECT_EQ(q.FieldByName(QStringLiteral("xdate")).asString(), QString());

    expectUnknownNamesFail([&] { q.FieldByName(QStringLiteral("Nope")); },
                           [&] { q.ParamByName(QStringLiteral("X7")); });
}

TEST_F(StatementTest, ResetReplacesTheTextAndTheHelpersCloseTheResult) {
    db.exec("INSERT INTO DailyRate (XDate, XTime) VALUES ('2023-03-14', '14:00:00')");
    Statement& q = session.lookups;
    q.AddSQL(QStringLiteral("SELECT 1 AS One"));
    q.Open();
    ASSERT_TRUE(q.isActive());

    q.reset({u"SELECT XTime", u"FROM DailyRate", u"WHERE XDATE= :d1"});
    EXPECT_FALSE(q.isActive());
    EXPECT_EQ(q.sqlText(), QStringLiteral("SELECT XTime\nFROM DailyRate\nWHERE XDATE= :d1"));

    struct Case {
        DateTimeValue date;
        bool found;
        DateTimeValue time;
    };
    const Case cases[] = {{datetime::encodeDate(2023, 3, 14), true, datetime::encodeTime(14, 0, 0)},
                          {datetime::encodeDate(2023, 3, 15), false, 0.0}};
    for (const Case& c : cases) {
        q.param("D1").setDate(c.date);
        EXPECT_EQ(q.anyRow(), c.found);
        EXPECT_FALSE(q.isActive());
        const Field first = q.firstField("xtime");
        EXPECT_FALSE(q.isActive());
        EXPECT_EQ(first.isNull(), !c.found);
        EXPECT_EQ(first.asDateTime(), c.time);
    }
    EXPECT_EQ(q.executions(), 1u + 2 * 2);  // the first text, then each helper once a date

    q.Open();
    EXPECT_EQ(q.field("XTIME").asDateTime(), 0.0);
    expectUnknownNamesFail([&] { q.field("Nope"); }, [&] { q.param("X7"); });
}

TEST_F(StatementTest, TableNamesInOtherLetterCaseNameOneTable) {
    db.exec("INSERT INTO DailyRate (XDate) VALUES ('2023-03-14')");
    Statement& q = session.lookups;
    q.AddSQL(QStringLiteral("Select Max(XDate) as XDate From Dailyrate"));
    q.Open();
    EXPECT_EQ(q.FieldByName(QStringLiteral("XDate")).asDateTime(),
              datetime::encodeDate(2023, 3, 14));
}

TEST_F(StatementTest, ArabicIsStoredAsWindows1256BytesAndReadBack) {
    const QString text = QStringLiteral("ايجــــــار آلـــــي");
    Statement& q = session.rowWriter;
    q.AddSQL(QStringLiteral("Insert into Traceop (Operation) Values(:X1)"));
    q.ParamByName(QStringLiteral("X1")).setString(text);
    q.ExecSQL();
    EXPECT_EQ(db.scalar("SELECT HEX(Operation) FROM Traceop"),
              "C7EDCCDCDCDCDCDCDCC7D120C2E1DCDCDCDCDCED");

    Statement& r = reader;
    r.AddSQL(QStringLiteral("Select Operation From Traceop"));
    r.Open();
    EXPECT_EQ(r.FieldByName(QStringLiteral("Operation")).asString(), text);
}

TEST_F(StatementTest, PreparedTextsAreReusedAndServerErrorsPassThrough) {
    Statement& q = reader;
    const long long before = preparedOn(session.connection);
    for (int room = 1; room <= 3; ++room) {
        q.Close();
        q.ClearSQL();
        q.AddSQL(QStringLiteral("Select roomno From cashsp Where roomno= :X1"));
        q.ParamByName(QStringLiteral("X1")).setInteger(room);
        q.Open();
    }
    EXPECT_EQ(q.executions(), 3u);
    EXPECT_EQ(preparedOn(session.connection), before + 1);
    q.Close();
    q.Open();
    EXPECT_EQ(preparedOn(session.connection), before + 1);

    q.Close();
    q.ClearSQL();
    q.AddSQL(QStringLiteral("Select Nothing From NoSuchTable"));
    try {
        q.Open();
        ADD_FAILURE();
    } catch (const DatabaseError& e) {
        EXPECT_NE(e.message().indexOf(QStringLiteral("nosuchtable"), 0, Qt::CaseInsensitive), -1);
    }
    // The connection is still usable after a statement error.
    EXPECT_TRUE(session.connection.isOpen());
}

TEST_F(StatementTest, ALostConnectionIsOpenedAgainByTheNextStatement) {
    Statement& q = session.lookups;
    q.AddSQL(QStringLiteral("SELECT CONNECTION_ID() AS id"));
    q.Open();
    const int first = q.FieldByName(QStringLiteral("id")).asInteger();
    db.exec("KILL " + std::to_string(first));

    q.Close();
    EXPECT_THROW(q.Open(), DatabaseError);
    EXPECT_FALSE(session.connection.isOpen());

    q.Close();
    q.Open();
    EXPECT_NE(q.FieldByName(QStringLiteral("id")).asInteger(), first);
}

TEST(Connection, UnreachableServerWrongPasswordAndBadPortFailWithAClearMessage) {
    ScratchDatabase db(wadrin::test::currentTestName(), false);
    Session session;
    db.configure(session.connection);
    session.connection.settings().password = QStringLiteral("wrong");
    try {
        session.connection.open();
        ADD_FAILURE();
    } catch (const DatabaseError& e) {
        EXPECT_TRUE(e.message().startsWith(QStringLiteral("Access denied"))) << e.what();
        EXPECT_EQ(e.message().indexOf(QStringLiteral("wrong")), -1);
    }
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
    wadrin::test::checkAddedRows(session, [this](const std::string& sql) { return db.rows(sql); },
                                 {{"thousands of rows", 0, 9000, false, 1, 1},
                                  {"a handful", 1, 5, false, 1, 1},
                                  {"another VALUES", 2, 4, false, 1, 1},
                                  {"kinds that change", 0, 9000, true, 3, 2},
                                  {"kinds that change, another VALUES", 2, 4, true, 4, 0}});
}
