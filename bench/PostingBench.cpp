// Times the posting of a date on generated hotels and sets it against the protocol's floor
// measured on the same server in the same run: the posting as the program does it (marker, lock
// and run in one transaction, DatePosting::postDate) against a floor whose statements run in one
// transaction too, and, for comparison, the run alone in autocommit (every insert committed by
// itself, as the first build posted) against a floor in autocommit.
//
//   wadrin_bench_posting ENV_FILE SCHEMA_FILE [--only-tls] [SIZE...]
//
// ENV_FILE is the server.env of scripts/testdb; SIZE is a number of occupied rooms (default
// 100 1000 7000). On a server started with --tls, also the posting of the largest hotel over TLS
// that verifies the server against the same posting without TLS, and the time to open the
// connection either way; --only-tls gives those figures alone. Prints one line per figure: name
// value unit.

#include <QCoreApplication>
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <set>
#include <sstream>
#include <vector>

#include "BareClient.h"
#include "HotelGenerator.h"
#include "Measure.h"
#include "StatementReplay.h"
#include "base/Clock.h"
#include "db/Connection.h"
#include "db/Session.h"
#include "posting/DatePosting.h"
#include "posting/PostingRun.h"
#include "posting/PostingSystem.h"
#include "posting/PostingView.h"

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

class SilentView final : public PostingView {
  public:
    void setTimerEnabled(bool) override {}
    void setPostingColour(bool) override {}
    void setBusyCursor(bool) override {}
    void enableCloseButton() override {}
    void showClock(const QString&) override {}
    void showLastPostingDate(const QString&) override {}
    void processPendingEvents() override {}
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
    long long stmtExecute = 0, select = 0, insert = 0;
};

SessionCounters readSessionCounters(Session& session) {
    MYSQL* m = session.MyConnection1.handle();
    const char* sql =
        "SHOW SESSION STATUS WHERE Variable_name IN ('Com_stmt_execute','Com_select','Com_insert')";
    if (mysql_query(m, sql) != 0) fail(mysql_error(m));
    MYSQL_RES* res = mysql_store_result(m);
    SessionCounters c;
    while (MYSQL_ROW r = mysql_fetch_row(res)) {
        const std::string name = r[0];
        const long long v = std::stoll(r[1]);
        if (name == "Com_stmt_execute") c.stmtExecute = v;
        if (name == "Com_select") c.select = v;
        if (name == "Com_insert") c.insert = v;
    }
    mysql_free_result(res);
    return c;
}

struct Counts {
    std::uint64_t selects = 0, inserts = 0;
};

// MyQuery7 and MyQuery16 only insert (marker, invoice lines, ledger lines, trace rows); every other
// statement object only reads.
Counts statementKinds(const Session& s) {
    Counts c;
    c.inserts = s.MyQuery7.executions() + s.MyQuery16.executions();
    c.selects = s.MyQuery1.executions() + s.MyQuery2.executions() + s.MyQuery3.executions() +
                s.MyQuery55.executions() + s.MyQuery66.executions() + s.MyBABQ1.executions();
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

// Statements of a posting that do not depend on the rooms: the run's resident query, summary row
// and last-posting date; in one transaction also the marker tests before and under the lock, the
// two reads of what the database offers, the lock and its release, the marker and the
// posting-start row.
int fixedStatements(Posting posting) {
    return posting == Posting::OneTransaction ? 3 + 8 : 3;
}

// A database holding the generated hotel as the posting finds it.
HotelFacts makeHotel(const ServerEnv& env, const std::string& schema, const std::string& database,
                     int rooms, bool oneTransaction) {
    {
        BareConnection admin(env, "", true);
        admin.exec("DROP DATABASE IF EXISTS " + database + "; CREATE DATABASE " + database +
                   " CHARACTER SET latin1");
    }
    BareConnection db(env, database, true);
    db.exec(schema);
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

// Wall-clock and CPU time of one posting or one replay.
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
    Counts kinds;
    long long serverExecutions = 0;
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
               const TlsSettings& tls) {
    cs.server = QString::fromStdString(env.host);
    cs.userName = QString::fromStdString(env.user);
    cs.password = QString::fromStdString(env.password);
    cs.database = QString::fromStdString(database);
    cs.port = env.port;
    cs.tls = tls;
}

// Posts the date on the database as the program does (or with the run alone in autocommit),
// recording its statements when asked, and checks what it wrote. Without TLS unless asked.
Run postOnce(const ServerEnv& env, const std::string& database, const HotelFacts& facts,
             Posting posting, StatementRecording* recording,
             const TlsSettings& tls = withoutTls()) {
    const bool oneTransaction = posting == Posting::OneTransaction;
    const DateTimeValue postingDate = datetime::encodeDate(2023, 3, 14);
    PostingDayClock clock(postingDate + datetime::encodeTime(14, 0, 0));
    SilentView view;
    PostingSystem system(clock, view);
    Session& session = system.session();
    configure(session.MyConnection1.settings(), env, database, tls);
    session.MyConnection1.open();
    if (session.MyConnection1.tlsState().encrypted() != (tls.mode != SslMode::Disabled))
        fail("the posting's connection is not protected as asked");

    // What the database offers is read once per connection, before the first posting on it, and
    // not again while the connection lasts: read here, it stays out of the posting's statements,
    // as on a workstation whose connection is already open when the window comes. (It runs on
    // statements of its own, which the session's count does not see.)
    system.inspectDatabase();

    Run run;
    const SessionCounters serverBefore = readSessionCounters(session);
    const std::uint64_t executionsBefore = session.executions();
    const Counts kindsBefore = statementKinds(session);
    if (recording) recording->start(session.MyConnection1.handle());
    run.timing = timed(env.serverPid(), [&] {
        if (oneTransaction) {
            if (system.postDate(postingDate) != PostingOutcome::Posted)
                fail("the date was not posted");
        } else {
            system.run().Posting_AutomaticRate(postingDate);
        }
    });
    if (recording) recording->stop();
    run.executions = session.executions() - executionsBefore;
    const Counts kindsAfter = statementKinds(session);
    run.kinds =
        Counts{kindsAfter.selects - kindsBefore.selects, kindsAfter.inserts - kindsBefore.inserts};
    run.serverExecutions = readSessionCounters(session).stmtExecute - serverBefore.stmtExecute;
    if (recording && recording->executions() != run.executions)
        fail("the recording missed statements of the run");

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

// The floor: the recorded statements with the same values, by the bare client, committed the
// same way, on a hotel of its own; it must write what the program wrote.
Timing replayOnce(const ServerEnv& env, const std::string& database, StatementRecording& recording,
                  Posting posting, const Written& expected) {
    const bool oneTransaction = posting == Posting::OneTransaction;
    BareConnection db(env, database);
    const Timing t = timed(env.serverPid(), [&] {
        if (oneTransaction) db.exec("START TRANSACTION");
        recording.replay(db);
        if (oneTransaction) db.exec("COMMIT");
    });
    if (!(writtenIn(env, database) == expected))
        fail("the floor's replay wrote other rows than the program");
    return t;
}

// Posts the hotel once untimed, recording its statements, then `rounds` times timed, each time on
// a fresh copy, and replays the recorded statements as many times on fresh copies, program and
// floor taking turns to go first; the figures use the quickest of each, so that a passing
// disturbance of the shared machine weighs little.
void benchOneHotel(const ServerEnv& env, const std::string& schema, int rooms, Posting posting,
                   int rounds, const std::string& suffix) {
    const bool oneTransaction = posting == Posting::OneTransaction;
    const std::string name = std::to_string(rooms);
    const std::string database = "bench_posting_" + name, twin = "bench_floor_" + name;
    const int lastRoom = 100 + rooms + rooms / 10 + 1;
    const int floorSelects = 3000, floorInserts = rooms >= 1000 ? 1500 : 600;
    auto dropBoth = [&] {
        BareConnection admin(env, "");
        admin.exec("DROP DATABASE IF EXISTS " + database);
        admin.exec("DROP DATABASE IF EXISTS " + twin);
    };

    StatementRecording recording;
    const HotelFacts facts = makeHotel(env, schema, database, rooms, oneTransaction);
    const Run first = postOnce(env, database, facts, posting, &recording);
    const Written written = writtenIn(env, database);
    dropBoth();

    Floors before, after;
    std::vector<Timing> runs, replays;
    double generationSeconds = 0;
    for (int round = 0; round < rounds; ++round) {
        const auto generationStart = SteadyClock::now();
        makeHotel(env, schema, database, rooms, oneTransaction);
        makeHotel(env, schema, twin, rooms, oneTransaction);
        generationSeconds += secondsSince(generationStart);
        if (round == 0)
            before = measureFloors(env, database, 101, lastRoom, floorSelects, floorInserts,
                                   oneTransaction);
        if (round % 2 == 0) {
            runs.push_back(postOnce(env, database, facts, posting, nullptr).timing);
            replays.push_back(replayOnce(env, twin, recording, posting, written));
        } else {
            replays.push_back(replayOnce(env, twin, recording, posting, written));
            runs.push_back(postOnce(env, database, facts, posting, nullptr).timing);
        }
        if (round == rounds - 1)
            after = measureFloors(env, database, 101, lastRoom, floorSelects, floorInserts,
                                  oneTransaction);
        dropBoth();
    }

    const Timing run = best(runs);
    const Timing floor = best(replays);
    const double executions = static_cast<double>(first.executions);
    const double selects = static_cast<double>(first.kinds.selects);
    const double inserts = static_cast<double>(first.kinds.inserts);
    const double floorSelect = (before.selectUs + after.selectUs) / 2;
    const double floorInsert = (before.insertUs + after.insertUs) / 2;
    const double simpleFloor = (selects * floorSelect + inserts * floorInsert) / 1e6;
    std::string n(1, '_');
    n += name;
    n += suffix;

    const std::string how =
        std::string(oneTransaction ? " posted in one transaction" : " posted in autocommit") +
        (suffix.find("flush2") != std::string::npos ? ", relaxed durability" : "");
    std::printf(
        "# hotel of %d occupied rooms%s: %d charged, %d resident rows, %d TenantD rows, "
        "%d with agency, %d cash-priced, %d master-priced; %d round(s)\n",
        facts.occupiedRooms, how.c_str(), facts.chargedRooms, facts.residentRows, facts.tenantRows,
        facts.agencyRooms, facts.cashPriceRooms, facts.masterPriceRooms, rounds);
    printFigure("posting_rooms_per_s" + n, facts.occupiedRooms / run.seconds, "rooms/s");
    printFigure("posting_seconds" + n, run.seconds, "s", 3);
    printFigure("statements_per_room" + n, executions / facts.occupiedRooms, "statements", 2);
    printFigure(
        "statements_per_charged_room" + n,
        (executions - fixedStatements(posting) - 2.0 * (facts.occupiedRooms - facts.chargedRooms)) /
            facts.chargedRooms,
        "statements", 2);
    printFigure("selects_per_room" + n, selects / facts.occupiedRooms, "statements", 2);
    printFigure("inserts_per_room" + n, inserts / facts.occupiedRooms, "statements", 2);
    printFigure("server_stmt_execute" + n, double(first.serverExecutions), "statements", 0);
    printFigure("floor_seconds" + n, floor.seconds, "s", 3);
    printFigure("floor_ratio" + n, run.seconds / floor.seconds, "x", 3);
    printFigure("client_cpu_us_per_statement" + n, run.clientCpu * 1e6 / executions, "us", 1);
    printFigure("floor_client_cpu_us_per_statement" + n, floor.clientCpu * 1e6 / executions, "us",
                1);
    printFigure("server_cpu_us_per_statement" + n, run.serverCpu * 1e6 / executions, "us", 1);
    printFigure("floor_server_cpu_us_per_statement" + n, floor.serverCpu * 1e6 / executions, "us",
                1);
    // The simple floor of earlier figures: key lookups and inserts, committed the same way.
    printFigure("floor_select_us" + n, floorSelect, "us", 1);
    printFigure("floor_insert_us" + n, floorInsert, "us", 1);
    printFigure("simple_floor_ratio" + n, run.seconds / simpleFloor, "x", 3);
    std::string each;
    for (std::size_t i = 0; i < runs.size(); ++i) {
        char pair[64];
        std::snprintf(pair, sizeof pair, "%s%.3f/%.3f", i ? ", " : "", runs[i].seconds,
                      replays[i].seconds);
        each += pair;
    }
    std::printf(
        "# program/floor seconds by round: %s; simple floors before/after: select %.1f/%.1f us, "
        "insert %.1f/%.1f us; hotels generated in %.1f s\n",
        each.c_str(), before.selectUs, after.selectUs, before.insertUs, after.insertUs,
        generationSeconds);
    if (first.serverExecutions != static_cast<long long>(first.executions))
        std::printf("# note: the server counted %lld executions, the session %llu\n",
                    first.serverExecutions, static_cast<unsigned long long>(first.executions));
    std::fflush(stdout);
}

// The posting as the program does it, without TLS and over TLS that verifies the server, taking
// turns on fresh copies of the hotel; the figures use the quickest of each.
void benchTlsPosting(const ServerEnv& env, const std::string& schema, int rooms, int rounds) {
    const std::string database = "bench_tls_" + std::to_string(rooms);
    std::vector<Timing> plain, tls;
    HotelFacts facts;
    for (int round = 0; round < rounds; ++round) {
        for (const bool overTls : {round % 2 == 1, round % 2 == 0}) {
            facts = makeHotel(env, schema, database, rooms, true);
            const Run run = postOnce(env, database, facts, Posting::OneTransaction, nullptr,
                                     overTls ? verifiedTls(env) : withoutTls());
            (overTls ? tls : plain).push_back(run.timing);
        }
    }
    BareConnection(env, "").exec("DROP DATABASE IF EXISTS " + database);
    const std::string n = "_" + std::to_string(rooms);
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
        std::fprintf(stderr, "usage: %s ENV_FILE SCHEMA_FILE [ROOMS...]\n", argv[0]);
        return 2;
    }
    try {
        const ServerEnv env = ServerEnv::load(argv[1]);
        const std::string schema = readFile(argv[2]);
        std::vector<int> sizes;
        bool onlyTls = false;
        for (int i = 3; i < argc; ++i) {
            if (std::string(argv[i]) == "--only-tls")
                onlyTls = true;
            else
                sizes.push_back(std::stoi(argv[i]));
        }
        if (sizes.empty()) sizes = {100, 1000, 7000};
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
        if (onlyTls) {
            benchTlsConnect(env, 5, 40);
            benchTlsPosting(env, schema, sizes.back(), 3);
            return 0;
        }
        // The program's own posting three times; the autocommit figures, for comparison, once.
        for (int rooms : sizes) benchOneHotel(env, schema, rooms, Posting::OneTransaction, 3, "");
        for (int rooms : sizes)
            benchOneHotel(env, schema, rooms, Posting::Autocommit, 1, "_autocommit");
        {
            RelaxedDurability relaxed(env);
            for (int rooms : sizes)
                benchOneHotel(env, schema, rooms, Posting::Autocommit, 1, "_autocommit_flush2");
        }
        if (env.tlsCa.empty()) {
            std::printf("# no TLS figures: the server was started without TLS\n");
        } else {
            benchTlsConnect(env, 5, 40);
            benchTlsPosting(env, schema, sizes.back(), 3);
        }
    } catch (const std::exception& e) {
        std::fprintf(stderr, "wadrin_bench_posting: %s\n", e.what());
        return 1;
    }
    return 0;
}
