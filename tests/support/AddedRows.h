#pragma once

#include <gtest/gtest.h>
#include <mysql.h>

#include <cstdint>
#include <functional>
#include <stdexcept>
#include <string>
#include <vector>

#include "db/Session.h"

namespace wadrin::test {

// Statements the connection has prepared since it opened, read with a plain query on that
// connection itself, so that what other sessions of the server prepare meanwhile does not count.
inline long long preparedOn(Connection& connection) {
    MYSQL* m = connection.handle();
    if (mysql_query(m, "SHOW SESSION STATUS LIKE 'Com_stmt_prepare'") != 0)
        throw std::runtime_error(mysql_error(m));
    MYSQL_RES* result = mysql_store_result(m);
    if (!result) throw std::runtime_error(mysql_error(m));
    const MYSQL_ROW row = mysql_fetch_row(result);
    const long long count = row && row[1] ? std::stoll(row[1]) : -1;
    mysql_free_result(result);
    return count;
}

// What rows added to a statement cost, by text: executions and statements prepared.
struct AddedRowsCase {
    const char* what;
    int text;  // of kAddedRowsTexts
    int rows;
    bool mixedKinds;  // a price bound as a number with a fraction, and as a whole number
    std::uint64_t executions;
    long long prepares;
};

// The texts of AddedRowsCase: an insert, the same in another spelling, and a text whose last
// VALUES is not its row group.
inline const char* const kAddedRowsTexts[] = {
    "insert into InvDetails (DocNo, ROOM, SERVICE, Price, XDate, XTime) Values (:X1, :X2, :X3, "
    ":X4, :X5, :X6)",
    "Insert Into InvDetails (DocNo,ROOM,SERVICE,Price,XDate,XTime)\nvalues(:x1,:X2, :X3,:X4 ,:X5,"
    ":X6)  ",
    "insert into InvDetails (DocNo, ROOM, SERVICE, Price, XDate, XTime) Values (:X1, :X2, :X3, "
    ":X4, :X5, :X6) on duplicate key update Price = values(Price)",
};

// Adds rows to an INSERT of each text and runs it on the session's connection; rowsOf reads the
// hotel's tables on another connection. Every row must come in, in the order added (the IDs
// follow it), with each value as bound: NULLs, kinds that change from row to row, texts that look
// like SQL.
inline void checkAddedRows(
    Session& session,
    const std::function<std::vector<std::vector<std::string>>(const std::string&)>& rowsOf,
    const std::vector<AddedRowsCase>& cases) {
    const auto scalar = [&](const std::string& sql) { return rowsOf(sql).at(0).at(0); };
    for (const AddedRowsCase& k : cases) {
        SCOPED_TRACE(k.what);
        rowsOf("DELETE FROM InvDetails");
        Statement& q = session.ledgerWriter;
        q.close();
        q.clearText();
        q.addLine(QString::fromUtf8(kAddedRowsTexts[k.text]));
        for (int i = 0; i < k.rows; ++i) {
            q.param("X1").setInteger(i);
            q.param("X2").setInteger(k.rows - i);
            if (i % 3 == 0) q.param("X3").setString(QStringLiteral("Values (?, 'it''s') -- :X9"));
            q.param("X4").setFloat(i + 0.25);
            if (i % 2 == 1 && k.mixedKinds) q.param("X4").setInteger(i);
            if (i % 2 == 1 && !k.mixedKinds) q.param("X4").setFloat(i);
            q.param("X5").setDate(datetime::encodeDate(2023, 3, 14));
            q.param("X6").setTime(datetime::encodeTime(14, 0, i % 60));
            q.addRow();
        }
        const std::uint64_t executionsBefore = q.executions();
        const long long preparedBefore = preparedOn(session.connection);
        q.exec();
        EXPECT_EQ(q.executions() - executionsBefore, k.executions);
        EXPECT_EQ(preparedOn(session.connection) - preparedBefore, k.prepares);

        EXPECT_EQ(scalar("SELECT COUNT(*) FROM InvDetails"), std::to_string(k.rows));
        EXPECT_EQ(scalar("SELECT COUNT(*) FROM (SELECT DocNo, LAG(DocNo) OVER (ORDER BY ID) AS "
                         "Earlier FROM InvDetails) t WHERE DocNo <> Earlier + 1"),
                  "0");
        const std::string n = std::to_string(k.rows);
        const std::string sqlLike = "Values (?, 'it''s') -- :X9";
        EXPECT_EQ(rowsOf("SELECT DocNo, ROOM, SERVICE, Price, XDate, XTime FROM InvDetails WHERE "
                         "DocNo IN (0, 1, 2, 3) ORDER BY ID"),
                  (std::vector<std::vector<std::string>>{
                      {"0", n, sqlLike, "0.25", "2023-03-14", "14:00:00"},
                      {"1", std::to_string(k.rows - 1), "NULL", "1", "2023-03-14", "14:00:01"},
                      {"2", std::to_string(k.rows - 2), "NULL", "2.25", "2023-03-14", "14:00:02"},
                      {"3", std::to_string(k.rows - 3), sqlLike, "3", "2023-03-14", "14:00:03"}}));
    }
}

}  // namespace wadrin::test
