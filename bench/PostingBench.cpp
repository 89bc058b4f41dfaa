// Times the posting of a date on generated hotels and sets it against what the same rows cost
// at the least on the same server in the same run: the inputs read with one plain SELECT a table
// and the very rows that the posting wrote put in with multi-row INSERTs in one transaction, by
// this program itself (the set-based floor). On the hotel tables as the schema file has them and
// on an older suite's tables without keys on the lookup columns; and the posting over a link that
// delays every packet against the same posting on loopback.
//
//   wadrin_bench_posting ENV_FILE SCHEMA_FILE [--short] [--only-tls | --only-memory] [SIZE...]
//
// ENV_FILE is the server.env of scripts/testdb; SIZE is a number of occupied rooms (default
// 100 1000 7000). --short: one round of everything and the delayed link on the largest size given
// (a pass that only shows that it runs through). On a server started with --tls, also the posting
// of the largest hotel over TLS that verifies the server against the same posting without TLS,
// and the time to open the connection either way; --only-tls gives those figures alone,
// --only-memory the resident memory that a posting of each size adds. Prints one line per
// figure: name value unit.

#include <QCoreApplication>
#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <set>
#include <sstream>
#include <vector>

#include "BareClient.h"
#include "HotelGenerator.h"
#include "Measure.h"
#include "base/Clock.h"
#include "db/Connection.h"
#include "db/Session.h"
#include "posting/DatePosting.h"
#include "posting/NoWindow.h"
#include "posting/PostingRun.h"
#include "posting/PostingSystem.h"
#include "support/NetworkProxy.h"
#include "support/PostingInternals.h"

using namespace wadrin;
using namespace wadrin::bench;

namespace {

// The system clock moved to the posting date at 14:00:00 when the run starts: every reading
// costs what the program's own clock costs, and the normal branch is taken.
class PostingDayClock final : public Clock {
  public:
    explicit PostingDayClock(DateTimeValue start) : offset_(start - system_.now()) {}
    DateTimeValue now() const override { return system_.now() + offset_; }

  private:
    SystemClock system_;
    double offset_;
};

std::string readFile(const std::string& path) {
    std::ifstream in(path);
    if (!in) fail("cannot read " + path);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

// Counters of the session's own connection on the server.
struct SessionCounters {
    long long stmtExecute = 0, stmtPrepare = 0;
};

SessionCounters readSessionCounters(Session& session) {
    MYSQL* m = session.connection.handle();
    const char* sql =
        "SHOW SESSION STATUS WHERE Variable_name IN ('Com_stmt_execute','Com_stmt_prepare')";
    if (mysql_query(m, sql) != 0) fail(mysql_error(m));
    MYSQL_RES* res = mysql_store_result(m);
    SessionCounters c;
    while (MYSQL_ROW r = mysql_fetch_row(res)) {
        const std::string name = r[0];
        const long long v = std::stoll(r[1]);
        if (name == "Com_stmt_execute") c.stmtExecute = v;
        if (name == "Com_stmt_prepare") c.stmtPrepare = v;
    }
    mysql_free_result(res);
    return c;
}

// Runs with the redo log written at each commit but flushed to disk about once a second
// (innodb_flush_log_at_trx_commit=2), and restores the server's own setting at the end. Only for
// the figures marked _flush2, which show the client's share without the disk's.
class RelaxedDurability {
  public:
    explicit RelaxedDurability(const ServerEnv& env) : admin_(env, "") {
        previous_ = admin_.variable("innodb_flush_log_at_trx_commit");
        if (previous_ != "0" && previous_ != "1" && previous_ != "2") fail("unexpected setting");
        admin_.exec("SET GLOBAL innodb_flush_log_at_trx_commit = 2");
    }
    ~RelaxedDurability() {
        try {
            admin_.exec("SET GLOBAL innodb_flush_log_at_trx_commit = " + previous_);
        } catch (...) {
        }
    }

  private:
    BareConnection admin_;
    std::string previous_;
};

// How the date is posted: as the program does, in one transaction, or the run alone with every
// statement committing by itself.
enum class Posting { OneTransaction, Autocommit };

// The hotel tables as the posting finds them: the schema file's, or an older suite's.
struct Schema {
    std::string sql;
    std::string suffix;       // of the figures' names
    std::string description;  // for the notes
};

// A database holding the generated hotel as the posting finds it.
HotelFacts makeHotel(const ServerEnv& env, const Schema& schema, const std::string& database,
                     int rooms, bool oneTransaction) {
    {
        BareConnection admin(env, "", true);
        admin.exec("DROP DATABASE IF EXISTS " + database + "; CREATE DATABASE " + database +
                   " CHARACTER SET latin1");
    }
    BareConnection db(env, database, true);
    db.exec(schema.sql);
    HotelPlan plan;
    plan.occupiedRooms = rooms;
    const HotelFacts facts = generateHotel(db, plan);
    // The generated hotel holds the marker that the trigger writes before the run; a posting in
    // one transaction writes its own.
    if (oneTransaction) db.exec("DELETE FROM DailyRate WHERE XDate = '2023-03-14'");
    return facts;
}

// The rows that a posting wrote: invoice lines, ledger lines, trace rows.
struct Written {
    long long invoiceLines = 0, ledgerLines = 0, traceRows = 0;
    bool operator==(const Written&) const = default;
};

Written writtenIn(const ServerEnv& env, const std::string& database) {
    BareConnection check(env, database);
    return Written{check.integer("SELECT COUNT(*) FROM InvDetails"),
                   check.integer("SELECT COUNT(*) FROM NewDaily"),
                   check.integer("SELECT COUNT(*) FROM Traceop")};
}

// The tables a posting writes, in the order of its first row in each.
const char* const kWrittenTables[] = {"DailyRate", "Traceop", "InvDetails", "NewDaily"};

// The highest ID of each written table.
std::vector<long long> highestIds(const ServerEnv& env, const std::string& database) {
    BareConnection db(env, database);
    std::vector<long long> ids;
    for (const char* table : kWrittenTables)
        ids.push_back(db.integer(std::string("SELECT COALESCE(MAX(ID), 0) FROM ") + table));
    return ids;
}

// The rows that a posting wrote (those above the IDs before it), as multi-row INSERT statements
// of at most 1,000 rows each, table by table in the posting's order, every column but the ID
// (which the server numbers again in the same order).
std::vector<std::string> rowsAsInserts(const ServerEnv& env, const std::string& database,
                                       const std::vector<long long>& idsBefore) {
    BareConnection db(env, database);
    MYSQL* m = db.handle();
    std::vector<std::string> inserts;
    for (std::size_t t = 0; t < std::size(kWrittenTables); ++t) {
        const std::string table = kWrittenTables[t];
        const std::string sql = "SELECT * FROM " + table + " WHERE ID > " +
                                std::to_string(idsBefore[t]) + " ORDER BY ID";
        if (mysql_query(m, sql.c_str()) != 0) fail(mysql_error(m));
        MYSQL_RES* res = mysql_store_result(m);
        if (!res) fail(mysql_error(m));
        const unsigned columns = mysql_num_fields(res);
        const MYSQL_FIELD* fields = mysql_fetch_fields(res);
        std::string head = "INSERT INTO " + table + " (";
        bool firstColumn = true;
        for (unsigned c = 0; c < columns; ++c) {
            if (std::string(fields[c].name) == "ID") continue;
            head += (firstColumn ? "`" : ", `") + std::string(fields[c].name) + "`";
            firstColumn = false;
        }
        head += ") VALUES ";
        std::string statement;
        int rowsInStatement = 0;
        std::string escaped;
        while (MYSQL_ROW row = mysql_fetch_row(res)) {
            const unsigned long* lengths = mysql_fetch_lengths(res);
            statement += rowsInStatement == 0 ? head + "(" : ", (";
            bool firstValue = true;
            for (unsigned c = 0; c < columns; ++c) {
                if (std::string(fields[c].name) == "ID") continue;
                if (!firstValue) statement += ", ";
                firstValue = false;
                if (!row[c]) {
                    statement += "NULL";
                    continue;
                }
                escaped.resize(2 * lengths[c] + 1);
                escaped.resize(mysql_real_escape_string(m, escaped.data(), row[c], lengths[c]));
                statement += "'" + escaped + "'";
            }
            statement += ")";
            if (++rowsInStatement == 1000) {
                inserts.push_back(std::move(statement));
                statement.clear();
                rowsInStatement = 0;
            }
        }
        if (rowsInStatement > 0) inserts.push_back(std::move(statement));
        mysql_free_result(res);
    }
    return inserts;
}

// Wall-clock and CPU time of one posting or one floor.
struct Timing {
    double seconds = 0, clientCpu = 0, serverCpu = 0;
};

template <typename Work>
Timing timed(int serverPid, Work&& work) {
    Timing t;
    const double cpuBefore = ownCpuSeconds();
    const double serverCpuBefore = processCpuSeconds(serverPid);
    const auto start = SteadyClock::now();
    work();
    t.seconds = secondsSince(start);
    t.clientCpu = ownCpuSeconds() - cpuBefore;
    t.serverCpu = processCpuSeconds(serverPid) - serverCpuBefore;
    return t;
}

// The quickest of several timings: the one that the shared machine disturbed least.
Timing best(const std::vector<Timing>& timings) {
    return *std::min_element(timings.begin(), timings.end(), [](const Timing& a, const Timing& b) {
        return a.seconds < b.seconds;
    });
}

// What one posting by the program did.
struct Run {
    Timing timing;
    std::uint64_t executions = 0;
    SessionCounters server;
};

TlsSettings withoutTls() {
    TlsSettings tls;
    tls.mode = SslMode::Disabled;
    return tls;
}

// TLS that verifies the server, against the throwaway CA of scripts/testdb --tls.
TlsSettings verifiedTls(const ServerEnv& env) {
    TlsSettings tls;
    tls.mode = SslMode::VerifyIdentity;
    tls.ca = QString::fromStdString(env.tlsCa);
    return tls;
}

void configure(ConnectionSettings& cs, const ServerEnv& env, const std::string& database,
               const TlsSettings& tls, int port = 0) {
    cs.server = QString::fromStdString(env.host);
    cs.userName = QString::fromStdString(env.user);
    cs.password = QString::fromStdString(env.password);
    cs.database = QString::fromStdString(database);
    cs.port = port ? port : env.port;
    cs.tls = tls;
}

// How the posting's connection reaches the server: directly, or through another port (the
// delaying proxy), with or without TLS.
struct Link {
    TlsSettings tls = withoutTls();
    int port = 0;  // 0: the server's own
};

// Posts the date on the database as the program does (or with the run alone in autocommit) and
// checks what it wrote.
Run postOnce(const ServerEnv& env, const std::string& database, const HotelFacts& facts,
             Posting posting, const Link& link = {}) {
    const bool oneTransaction = posting == Posting::OneTransaction;
    const DateTimeValue postingDate = datetime::encodeDate(2023, 3, 14);
    PostingDayClock clock(postingDate + datetime::encodeTime(14, 0, 0));
    NoWindow view;
    PostingSystem system(clock, view);
    Session& session = test::PostingInternals::session(system);
    configure(session.connection.settings(), env, database, link.tls, link.port);
    session.connection.open();
    if (session.connection.tlsState().encrypted() != (link.tls.mode != SslMode::Disabled))
        fail("the posting's connection is not protected as asked");

    // What the database offers is read once per connection, before the first posting on it, and
    // not again while the connection lasts: read here, it stays out of the posting's statements,
    // as on a workstation whose connection is already open when the window comes. (It runs on
    // statements of its own, which the session's count does not see.)
    system.inspectDatabase();

    Run run;
    const SessionCounters serverBefore = readSessionCounters(session);
    const std::uint64_t executionsBefore = session.executions();
    run.timing = timed(env.serverPid(), [&] {
        if (oneTransaction) {
            if (system.postDate(postingDate) != PostingOutcome::Posted)
                fail("the date was not posted");
        } else {
            test::PostingInternals::run(system).chargeRooms(postingDate);
        }
    });
    run.executions = session.executions() - executionsBefore;
    const SessionCounters serverAfter = readSessionCounters(session);
    run.server = SessionCounters{serverAfter.stmtExecute - serverBefore.stmtExecute,
                                 serverAfter.stmtPrepare - serverBefore.stmtPrepare};

    // The run must have done its work, or its speed means nothing.
    const Written written = writtenIn(env, database);
    // The room rows and the summary row, and in one transaction the posting-start row.
    const long long expectedTraceRows = facts.occupiedRooms + (oneTransaction ? 2 : 1);
    if (written.invoiceLines != facts.chargedRooms || written.ledgerLines != facts.chargedRooms ||
        written.traceRows != expectedTraceRows) {
        std::ostringstream s;
        s << "posting of " << facts.occupiedRooms << " rooms: " << written.invoiceLines
          << " invoice lines, " << written.ledgerLines << " ledger lines, " << written.traceRows
          << " trace rows; expected " << facts.chargedRooms << ", " << facts.chargedRooms << ", "
          << expectedTraceRows;
        fail(s.str());
    }
    return run;
}

// Reads every row of a plain SELECT through, as a client that keeps what it needs would.
long long readThrough(BareConnection& db, const char* sql) {
    MYSQL* m = db.handle();
    if (mysql_query(m, sql) != 0) fail(mysql_error(m));
    MYSQL_RES* res = mysql_store_result(m);
    if (!res) fail(mysql_error(m));
    const unsigned columns = mysql_num_fields(res);
    long long bytes = 0;
    while (MYSQL_ROW row = mysql_fetch_row(res)) {
        const unsigned long* lengths = mysql_fetch_lengths(res);
        for (unsigned c = 0; c < columns; ++c)
            bytes += row[c] ? static_cast<long long>(lengths[c]) : 0;
    }
    mysql_free_result(res);
    return bytes;
}

// The set-based floor, on a hotel of its own: in one transaction, the posting's inputs read with
// one plain SELECT a table, and the rows that the posting wrote put in with multi-row INSERTs; it
// must write what the program wrote.
Timing setFloorOnce(const ServerEnv& env, const std::string& database,
                    const std::vector<std::string>& inserts, const Written& expected) {
    BareConnection db(env, database);
    const Timing t = timed(env.serverPid(), [&] {
        db.exec("START TRANSACTION");
        readThrough(db,
                    "SELECT Room, RType, Price, Price2, Price3, price4, price5, price6 FROM Price");
        readThrough(db,
                    "SELECT RoomNo, GuestType, AgencyID, PF, Single, EnterD, accno, ETime, "
                    "Invoce_No FROM TenantD");
        readThrough(db, "SELECT roomno, price FROM cashsp");
        readThrough(db, "SELECT accno, Price FROM mastersp");
        readThrough(db, "SELECT Comp_ID, RoomType, Price1, Price2 FROM SpecialPrice");
        readThrough(db,
                    "SELECT Room, PF FROM NewDaily WHERE Xdate = '2023-03-14' AND ServCode = 1");
        for (const std::string& insert : inserts) db.exec(insert);
        db.exec("COMMIT");
    });
    if (!(writtenIn(env, database) == expected))
        fail("the set-based floor wrote other rows than the program");
    return t;
}

// Posts the hotel once untimed, for its statements and its rows, then `rounds` times timed, each
// time on a fresh copy, and the set-based floor as many times on fresh copies, program and floor
// taking turns to go first; the figures use the quickest of each, so that a passing disturbance
// of the shared machine weighs little.
void benchOneHotel(const ServerEnv& env, const Schema& schema, int rooms, int rounds) {
    const std::string name = std::to_string(rooms);
    const std::string database = "bench_posting_" + name, twin = "bench_floor_" + name;
    auto dropBoth = [&] {
        BareConnection admin(env, "");
        admin.exec("DROP DATABASE IF EXISTS " + database);
        admin.exec("DROP DATABASE IF EXISTS " + twin);
    };

    const HotelFacts facts = makeHotel(env, schema, database, rooms, true);
    const std::vector<long long> idsBefore = highestIds(env, database);
    const Run first = postOnce(env, database, facts, Posting::OneTransaction);
    const Written written = writtenIn(env, database);
    const std::vector<std::string> inserts = rowsAsInserts(env, database, idsBefore);
    dropBoth();

    std::vector<Timing> runs, floors;
    for (int round = 0; round < rounds; ++round) {
        makeHotel(env, schema, database, rooms, true);
        makeHotel(env, schema, twin, rooms, true);
        if (round % 2 == 0) {
            runs.push_back(postOnce(env, database, facts, Posting::OneTransaction).timing);
            floors.push_back(setFloorOnce(env, twin, inserts, written));
        } else {
            floors.push_back(setFloorOnce(env, twin, inserts, written));
            runs.push_back(postOnce(env, database, facts, Posting::OneTransaction).timing);
        }
        dropBoth();
    }

    const Timing run = best(runs);
    const Timing floor = best(floors);
    const std::string n = std::string(1, '_') + name + schema.suffix;
    std::printf(
        "# hotel of %d occupied rooms, %s, posted in one transaction: %d charged, %d resident "
        "rows, %d TenantD rows, %d with agency, %d cash-priced, %d master-priced; %d round(s)\n",
        facts.occupiedRooms, schema.description.c_str(), facts.chargedRooms, facts.residentRows,
        facts.tenantRows, facts.agencyRooms, facts.cashPriceRooms, facts.masterPriceRooms, rounds);
    printFigure("posting_rooms_per_s" + n, facts.occupiedRooms / run.seconds, "rooms/s");
    printFigure("posting_seconds" + n, run.seconds, "s", 3);
    printFigure("statements_per_posting" + n, double(first.executions), "statements", 0);
    printFigure("server_stmt_execute" + n, double(first.server.stmtExecute), "statements", 0);
    printFigure("server_stmt_prepare" + n, double(first.server.stmtPrepare), "statements", 0);
    printFigure("setfloor_seconds" + n, floor.seconds, "s", 3);
    printFigure("setfloor_ratio" + n, run.seconds / floor.seconds, "x", 3);
    printFigure("client_cpu_s" + n, run.clientCpu, "s", 3);
    printFigure("setfloor_client_cpu_s" + n, floor.clientCpu, "s", 3);
    printFigure("server_cpu_s" + n, run.serverCpu, "s", 3);
    printFigure("setfloor_server_cpu_s" + n, floor.serverCpu, "s", 3);
    std::string each;
    for (std::size_t i = 0; i < runs.size(); ++i) {
        char pair[64];
        std::snprintf(pair, sizeof pair, "%s%.3f/%.3f", i ? ", " : "", runs[i].seconds,
                      floors[i].seconds);
        each += pair;
    }
    std::printf("# program/set-based floor seconds by round: %s; the floor's %zu INSERTs\n",
                each.c_str(), inserts.size());
    if (first.server.stmtExecute != static_cast<long long>(first.executions))
        std::printf("# note: the server counted %lld executions, the session %llu\n",
                    first.server.stmtExecute, static_cast<unsigned long long>(first.executions));
    std::fflush(stdout);
}

// A line of /proc/self/status in MB (VmRSS, VmHWM); -1 when it cannot be read.
double ownStatusMb(const std::string& key) {
    std::ifstream in("/proc/self/status");
    std::string line;
    while (std::getline(in, line))
        if (line.rfind(key + ":", 0) == 0) return std::stod(line.substr(key.size() + 1)) / 1024.0;
    return -1;
}

// The resident memory that one posting of the hotel adds at its peak: this process's peak is set
// back to its resident size just before the posting (/proc/self/clear_refs), and read after it.
void benchMemory(const ServerEnv& env, const Schema& schema, int rooms) {
    const std::string database = "bench_memory_" + std::to_string(rooms);
    const HotelFacts facts = makeHotel(env, schema, database, rooms, true);
    const double before = ownStatusMb("VmRSS");
    {
        std::ofstream reset("/proc/self/clear_refs");
        reset << "5";
    }
    if (ownStatusMb("VmHWM") > before + 1) fail("the peak of resident memory could not be reset");
    postOnce(env, database, facts, Posting::OneTransaction);
    const double peak = ownStatusMb("VmHWM");
    BareConnection(env, "").exec("DROP DATABASE IF EXISTS " + database);
    const std::string n = std::string(1, '_') + std::to_string(rooms);
    printFigure("posting_rss_before_mb" + n, before, "MB");
    printFigure("posting_rss_peak_growth_mb" + n, peak - before, "MB");
}

// The run alone with every statement committing by itself, as the first build posted, once, for
// comparison with the posting in one transaction.
void benchAutocommit(const ServerEnv& env, const Schema& schema, int rooms,
                     const std::string& suffix) {
    const std::string database = "bench_autocommit_" + std::to_string(rooms);
    const HotelFacts facts = makeHotel(env, schema, database, rooms, false);
    const Run run = postOnce(env, database, facts, Posting::Autocommit);
    BareConnection(env, "").exec("DROP DATABASE IF EXISTS " + database);
    printFigure("posting_rooms_per_s_" + std::to_string(rooms) + suffix,
                facts.occupiedRooms / run.timing.seconds, "rooms/s");
}

// The posting as the program does it through a proxy that holds every chunk of bytes for
// `delay` in each direction, as over a slow link, against the same posting on loopback, taking
// turns on fresh copies of the hotel; the figures use the quickest of each.
void benchLatency(const ServerEnv& env, const Schema& schema, int rooms, int rounds,
                  std::chrono::milliseconds delay) {
    test::NetworkProxy proxy(env.host, env.port);
    proxy.delayEachPacket(delay);
    const std::string database = "bench_latency_" + std::to_string(rooms);
    std::vector<Timing> loopback, delayed;
    for (int round = 0; round < rounds; ++round) {
        for (const bool overProxy : {round % 2 == 1, round % 2 == 0}) {
            const HotelFacts facts = makeHotel(env, schema, database, rooms, true);
            Link link;
            if (overProxy) link.port = proxy.port();
            (overProxy ? delayed : loopback)
                .push_back(postOnce(env, database, facts, Posting::OneTransaction, link).timing);
        }
    }
    BareConnection(env, "").exec("DROP DATABASE IF EXISTS " + database);
    const std::string n = std::string(1, '_') + std::to_string(rooms);
    std::printf(
        "# hotel of %d occupied rooms, %s, posted in one transaction on loopback and through a "
        "proxy that delays every packet by %lld ms each way; %d round(s)\n",
        rooms, schema.description.c_str(), static_cast<long long>(delay.count()), rounds);
    printFigure("posting_seconds_loopback" + n, best(loopback).seconds, "s", 3);
    printFigure("posting_seconds_delayed" + n, best(delayed).seconds, "s", 3);
    printFigure("latency_ratio" + n, best(delayed).seconds / best(loopback).seconds, "x", 3);
    std::fflush(stdout);
}

// The posting as the program does it, without TLS and over TLS that verifies the server, taking
// turns on fresh copies of the hotel; the figures use the quickest of each.
void benchTlsPosting(const ServerEnv& env, const Schema& schema, int rooms, int rounds) {
    const std::string database = "bench_tls_" + std::to_string(rooms);
    std::vector<Timing> plain, tls;
    HotelFacts facts;
    for (int round = 0; round < rounds; ++round) {
        for (const bool overTls : {round % 2 == 1, round % 2 == 0}) {
            facts = makeHotel(env, schema, database, rooms, true);
            Link link;
            if (overTls) link.tls = verifiedTls(env);
            const Run run = postOnce(env, database, facts, Posting::OneTransaction, link);
            (overTls ? tls : plain).push_back(run.timing);
        }
    }
    BareConnection(env, "").exec("DROP DATABASE IF EXISTS " + database);
    const std::string n = std::string(1, '_') + std::to_string(rooms);
    const Timing bestPlain = best(plain), bestTls = best(tls);
    std::printf(
        "# hotel of %d occupied rooms posted in one transaction, without TLS and over TLS "
        "(VERIFY_IDENTITY); %d round(s)\n",
        facts.occupiedRooms, rounds);
    printFigure("posting_seconds_notls" + n, bestPlain.seconds, "s", 3);
    printFigure("posting_seconds_tls" + n, bestTls.seconds, "s", 3);
    printFigure("tls_ratio" + n, bestTls.seconds / bestPlain.seconds, "x", 3);
    printFigure("client_cpu_s_notls" + n, bestPlain.clientCpu, "s", 3);
    printFigure("client_cpu_s_tls" + n, bestTls.clientCpu, "s", 3);
    printFigure("server_cpu_s_notls" + n, bestPlain.serverCpu, "s", 3);
    printFigure("server_cpu_s_tls" + n, bestTls.serverCpu, "s", 3);
    std::fflush(stdout);
}

// The mean time of opening the program's connection (and closing it), without TLS and over TLS
// that verifies the server, in blocks that take turns; the quickest block of each counts.
void benchTlsConnect(const ServerEnv& env, int blocks, int perBlock) {
    auto block = [&](const TlsSettings& tls) {
        Connection connection;
        configure(connection.settings(), env, "", tls);
        const auto start = SteadyClock::now();
        for (int i = 0; i < perBlock; ++i) {
            connection.open();
            connection.close();
        }
        return secondsSince(start) / perBlock;
    };
    double plain = 1e9, tls = 1e9;
    for (int b = 0; b < blocks; ++b) {
        plain = std::min(plain, block(withoutTls()));
        tls = std::min(tls, block(verifiedTls(env)));
    }
    std::printf("# opening the connection: %d blocks of %d, quickest block\n", blocks, perBlock);
    printFigure("connect_ms_notls", plain * 1e3, "ms", 2);
    printFigure("connect_ms_tls", tls * 1e3, "ms", 2);
    std::fflush(stdout);
}

}  // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    if (argc < 3) {
        std::fprintf(stderr, "usage: %s ENV_FILE SCHEMA_FILE [--short] [--only-tls] [ROOMS...]\n",
                     argv[0]);
        return 2;
    }
    try {
        const ServerEnv env = ServerEnv::load(argv[1]);
        const std::string schemaFile = readFile(argv[2]);
        const Schema keyed{schemaFile, "", "tables with keys"};
        const Schema olderSuite{withoutLookupKeys(schemaFile), "_nokeys",
                                "an older suite's tables without keys on the lookup columns"};
        std::vector<int> sizes;
        bool onlyTls = false, shortPass = false, onlyMemory = false;
        for (int i = 3; i < argc; ++i) {
            if (std::string(argv[i]) == "--only-tls")
                onlyTls = true;
            else if (std::string(argv[i]) == "--only-memory")
                onlyMemory = true;
            else if (std::string(argv[i]) == "--short")
                shortPass = true;
            else
                sizes.push_back(std::stoi(argv[i]));
        }
        if (sizes.empty()) sizes = {100, 1000, 7000};
        const int rounds = shortPass ? 1 : 3;
        // Which protection the program's connections have, as the program itself says it.
        Connection::setOpenedListener([](const ConnectionSettings&, const TlsState& tls) {
            static std::set<QString> said;
            if (said.insert(tls.protection).second)
                std::printf("# connection: %s\n", tls.protection.toUtf8().constData());
        });
        if (onlyTls && env.tlsCa.empty()) fail("--only-tls: the server was started without TLS");
        {
            BareConnection admin(env, "");
            printText("innodb_flush_log_at_trx_commit",
                      admin.variable("innodb_flush_log_at_trx_commit"));
            printText("sync_binlog", admin.variable("sync_binlog"));
            printText("log_bin", admin.variable("log_bin"));
            printText("server_version", admin.variable("version"));
        }
        if (onlyMemory) {
            for (int rooms : sizes) benchMemory(env, keyed, rooms);
            return 0;
        }
        if (onlyTls) {
            benchTlsConnect(env, 5, 40);
            benchTlsPosting(env, keyed, sizes.back(), rounds);
            return 0;
        }
        for (const Schema* schema : {&keyed, &olderSuite})
            for (int rooms : sizes) benchOneHotel(env, *schema, rooms, rounds);
        std::printf("# the resident memory of one posting, tables with keys\n");
        for (int rooms : sizes) benchMemory(env, keyed, rooms);
        benchLatency(env, olderSuite, shortPass ? sizes.back() : 1500, rounds,
                     std::chrono::milliseconds(3));
        // For comparison, the run alone in autocommit, once.
        std::printf("# the run alone in autocommit, tables with keys, one posting\n");
        for (int rooms : sizes) benchAutocommit(env, keyed, rooms, "_autocommit");
        {
            RelaxedDurability relaxed(env);
            for (int rooms : sizes) benchAutocommit(env, keyed, rooms, "_autocommit_flush2");
        }
        if (env.tlsCa.empty()) {
            std::printf("# no TLS figures: the server was started without TLS\n");
        } else {
            benchTlsConnect(env, 5, 40);
            benchTlsPosting(env, keyed, sizes.back(), rounds);
        }
    } catch (const std::exception& e) {
        std::fprintf(stderr, "wadrin_bench_posting: %s\n", e.what());
        return 1;
    }
    return 0;
}
