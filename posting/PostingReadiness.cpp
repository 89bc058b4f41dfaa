/*
 * Checks the server before any posting and reads the DailyRate rows that mark dates as posted.
 * readServerFacts reads the server's version, account, table-name case setting and clocks.
 * probeTableRights tries each right the poster needs and records any refusal with the server's
 * message. readMarkers reads the marker rows for a span of dates, and readMarkerTimes narrows that
 * span to one date. Each function opens its own Statement named PostingReadiness on the session's
 * connection, so they share only the connection and can be called in any order.
 */
#include "posting/PostingReadiness.h"

#include "db/Errors.h"
#include "db/Session.h"
#include "db/Statement.h"

namespace wadrin {

ServerFacts readServerFacts(Session& session) {
    Statement q(session.connection, QStringLiteral("PostingReadiness"));
    q.reset(u"reading the server's version and account",
            {u"SELECT VERSION() AS Version, CURRENT_USER() AS Account,",
             u"@@lower_case_table_names AS LowerCase, NOW(3) AS ServerNow,",
             u"UTC_TIMESTAMP(3) AS ServerUtc"});
    // The query has no FROM clause, so it always returns exactly one row, and the fields below are
    // read from the row that open lands on.
    q.open();
    // Fields are read by the aliases the query gives them, so an alias and its name here must
    // change together.
    return ServerFacts{q.field("Version").asString(), q.field("Account").asString(),
                       q.field("LowerCase").asInteger(), q.field("ServerNow").asDateTime(),
                       q.field("ServerUtc").asDateTime()};
}

std::vector<TableRight> probeTableRights(Session& session) {
    struct Probe {
        const char* table;
        const char* right;
        QString text;
    };
    // The columns each table is read or written with by the poster. A read asks for no rows; an
    // explained insert needs the same rights as the insert itself and writes nothing.
    const Probe probes[] = {
        {"TenantD", "SELECT",
         QStringLiteral("SELECT RoomNo, GuestType, AgencyID, PF, Single, EnterD, ETime, accno, "
                        "Invoce_No FROM TenantD LIMIT 0")},
        {"Price", "SELECT",
         QStringLiteral("SELECT Room, RType, Price, Price2, Price3, price4, price5, price6 FROM "
                        "Price LIMIT 0")},
        {"cashsp", "SELECT", QStringLiteral("SELECT roomno, price FROM cashsp LIMIT 0")},
        {"mastersp", "SELECT", QStringLiteral("SELECT accno, Price FROM mastersp LIMIT 0")},
        {"SpecialPrice", "SELECT",
         QStringLiteral(
             "SELECT Comp_ID, RoomType, Comp_Name, Price1, Price2 FROM SpecialPrice LIMIT 0")},
        {"Info", "SELECT", QStringLiteral("SELECT * FROM Info LIMIT 0")},
        {"NewDaily", "SELECT",
         QStringLiteral("SELECT Room, Xdate, PF, ServCode FROM NewDaily LIMIT 0")},
        {"NewDaily", "INSERT",
         QStringLiteral("EXPLAIN INSERT INTO NewDaily (PF, Invoce_No, Room, ServCode, XDate, "
                        "Xtime, DocNo, CheckedOut, OpID, DEBIT, AgencyID) VALUES (0, 0, 0, 0, "
                        "NULL, NULL, 0, 0, 0, 0, '')")},
        {"DailyRate", "SELECT", QStringLiteral("SELECT XDate, XTime FROM DailyRate LIMIT 0")},
        {"DailyRate", "INSERT",
         QStringLiteral("EXPLAIN INSERT INTO DailyRate (XDate, XTime) VALUES (NULL, NULL)")},
        {"InvDetails", "INSERT",
         QStringLiteral("EXPLAIN INSERT INTO InvDetails (DocNo, ROOM, Catagory, SERVICE, Qty, "
                        "Price, Total, XDate, XTime, ShiftNo, PF, Invoce_No, Servcode) VALUES "
                        "(0, 0, '', '', 0, 0, 0, NULL, NULL, 0, 0, 0, 0)")},
        {"Traceop", "INSERT",
         QStringLiteral("EXPLAIN INSERT INTO Traceop (Operator, XDate, XTime, Operation, Details, "
                        "PC, RoomNo, PF) VALUES ('', NULL, NULL, '', '', '', '', 0)")},
    };

    std::vector<TableRight> rights;
    // Every probe runs, whatever the earlier ones answered. The result holds one entry per probe,
    // in the table's order, so a table probed for two rights appears twice.
    for (const Probe& p : probes) {
        TableRight r{QString::fromLatin1(p.table), QString::fromLatin1(p.right), QString()};
        Statement q(session.connection, QStringLiteral("PostingReadiness"));
        q.reset({p.text});
        try {
            // Only the outcome of opening matters; no row of the probe is ever read.
            q.open();
        } catch (const DatabaseError& e) {
            // A lost connection is no answer about a right.
            if (isConnectionLost(e.code())) throw;
            // Any other database error, such as a missing right or column, becomes the entry's
            // error, which makes granted() false. An exception that is not a DatabaseError is not
            // caught and ends the probing.
            r.error = e.message();
        }
        rights.push_back(r);
    }
    return rights;
}

std::vector<Marker> readMarkers(Session& session, DateTimeValue first, DateTimeValue last) {
    Statement q(session.connection, QStringLiteral("PostingReadiness"));
    q.reset(u"reading the posting markers of the dates",
            {u"SELECT XDate, XTime FROM DailyRate WHERE XDate BETWEEN :X1 AND :X2",
             u"ORDER BY XDate, XTime"});
    // Only the date parts are bound, so any time of day carried by first or last is dropped before
    // the comparison.
    q.param("X1").setDate(datetime::datePart(first));
    q.param("X2").setDate(datetime::datePart(last));
    q.open();
    std::vector<Marker> markers;
    // Each row becomes one Marker, so a date with several marker rows gives several markers, in
    // XTime order.
    for (; !q.atEnd(); q.next())
        markers.push_back({q.field("XDate").asDateTime(), q.field("XTime").asDateTime()});
    return markers;
}

std::vector<DateTimeValue> readMarkerTimes(Session& session, DateTimeValue date) {
    std::vector<DateTimeValue> times;
    // first and last are the same date, so only that date's rows come back, already ordered by
    // XTime. The result is empty when the date has no marker.
    for (const Marker& m : readMarkers(session, date, date)) times.push_back(m.time);
    return times;
}

}  // namespace wadrin
