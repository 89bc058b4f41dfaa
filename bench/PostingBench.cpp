// Times the posting run (Posting_AutomaticRate) on generated hotels and sets it against the
// protocol's floor measured on the same server in the same run.
//
//   wadrin_bench_posting ENV_FILE SCHEMA_FILE [SIZE...]
//
// ENV_FILE is the server.env of scripts/testdb; SIZE is a number of occupied rooms (default
// 100 1000 7000). Prints one line per figure: name value unit.

#include <QCoreApplication>
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <sstream>
#include <vector>

#include "BareClient.h"
#include "HotelGenerator.h"
#include "Measure.h"
#include "db/Clock.h"
#include "db/Session.h"
#include "posting/ChargeRecorder.h"
#include "posting/PostingRun.h"
#include "posting/PostingView.h"
#include "posting/RoomRates.h"
#include "trace/OperationTrace.h"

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

// MyQuery7 and MyQuery16 only insert (invoice lines, ledger lines, trace rows); every other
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

void benchOneHotel(const ServerEnv& env, const std::string& schema, int rooms,
                   const std::string& suffix) {
    std::string database = "bench_posting_";
    database += std::to_string(rooms);
    {
        BareConnection admin(env, "", true);
        admin.exec("DROP DATABASE IF EXISTS " + database + "; CREATE DATABASE " + database +
                   " CHARACTER SET latin1");
    }
    HotelFacts facts;
    {
        BareConnection db(env, database, true);
        db.exec(schema);
        HotelPlan plan;
        plan.occupiedRooms = rooms;
        facts = generateHotel(db, plan);
    }
    const int lastRoom = 100 + rooms + rooms / 10 + 1;
    const int floorSelects = 3000, floorInserts = rooms >= 1000 ? 1500 : 600;
    const Floors before = measureFloors(env, database, 101, lastRoom, floorSelects, floorInserts);

    Session session;
    ConnectionSettings& cs = session.MyConnection1.settings();
    cs.server = QString::fromStdString(env.host);
    cs.userName = QString::fromStdString(env.user);
    cs.password = QString::fromStdString(env.password);
    cs.database = QString::fromStdString(database);
    cs.port = env.port;
    session.MyConnection1.open();

    const DateTimeValue postingDate = datetime::encodeDate(2023, 3, 14);
    PostingDayClock clock(postingDate + datetime::encodeTime(14, 0, 0));
    OperationTrace trace(session, clock);
    RoomRates rates(session);
    ChargeRecorder charges(session, clock, rates);
    SilentView view;
    PostingRun run(session, clock, trace, rates, charges, view);

    const SessionCounters serverBefore = readSessionCounters(session);
    const std::uint64_t executionsBefore = session.executions();
    const Counts kindsBefore = statementKinds(session);
    const int serverPid = env.serverPid();
    const double serverCpuBefore = processCpuSeconds(serverPid);
    const double cpuBefore = ownCpuSeconds();
    const auto start = SteadyClock::now();
    run.Posting_AutomaticRate(postingDate);
    const double seconds = secondsSince(start);
    const double clientCpu = ownCpuSeconds() - cpuBefore;
    const double serverCpu = processCpuSeconds(serverPid) - serverCpuBefore;
    const std::uint64_t executions = session.executions() - executionsBefore;
    const Counts kindsAfter = statementKinds(session);
    const SessionCounters serverAfter = readSessionCounters(session);

    const Floors after = measureFloors(env, database, 101, lastRoom, floorSelects, floorInserts);
    const double floorSelect = (before.selectUs + after.selectUs) / 2;
    const double floorInsert = (before.insertUs + after.insertUs) / 2;

    // The run must have done its work, or its speed means nothing.
    BareConnection check(env, database);
    const long long invoiceLines = check.integer("SELECT COUNT(*) FROM InvDetails");
    const long long ledgerLines = check.integer("SELECT COUNT(*) FROM NewDaily");
    const long long traceRows = check.integer("SELECT COUNT(*) FROM Traceop");
    if (invoiceLines != facts.chargedRooms || ledgerLines != facts.chargedRooms ||
        traceRows != facts.occupiedRooms + 1) {
        std::ostringstream s;
        s << "posting of " << rooms << " rooms: " << invoiceLines << " invoice lines, "
          << ledgerLines << " ledger lines, " << traceRows << " trace rows; expected "
          << facts.chargedRooms << ", " << facts.chargedRooms << ", " << facts.occupiedRooms + 1;
        fail(s.str());
    }

    const double selects = static_cast<double>(kindsAfter.selects - kindsBefore.selects);
    const double inserts = static_cast<double>(kindsAfter.inserts - kindsBefore.inserts);
    const double floorSum = (selects * floorSelect + inserts * floorInsert) / 1e6;
    std::string n(1, '_');
    n += std::to_string(rooms);
    n += suffix;

    std::printf(
        "# hotel of %d occupied rooms%s: %d charged, %d resident rows, %d TenantD rows, "
        "%d with agency, %d cash-priced, %d master-priced\n",
        facts.occupiedRooms, suffix.empty() ? "" : " (relaxed durability)", facts.chargedRooms,
        facts.residentRows, facts.tenantRows, facts.agencyRooms, facts.cashPriceRooms,
        facts.masterPriceRooms);
    printFigure("posting_rooms_per_s" + n, facts.occupiedRooms / seconds, "rooms/s");
    printFigure("posting_seconds" + n, seconds, "s", 3);
    printFigure("statements_per_room" + n, executions / double(facts.occupiedRooms), "statements",
                2);
    printFigure(
        "statements_per_charged_room" + n,
        (executions - 3 - 2.0 * (facts.occupiedRooms - facts.chargedRooms)) / facts.chargedRooms,
        "statements", 2);
    printFigure("selects_per_room" + n, selects / facts.occupiedRooms, "statements", 2);
    printFigure("inserts_per_room" + n, inserts / facts.occupiedRooms, "statements", 2);
    printFigure("server_stmt_execute" + n,
                double(serverAfter.stmtExecute - serverBefore.stmtExecute), "statements", 0);
    printFigure("floor_select_us" + n, floorSelect, "us", 1);
    printFigure("floor_insert_us" + n, floorInsert, "us", 1);
    printFigure("floor_seconds" + n, floorSum, "s", 3);
    printFigure("floor_ratio" + n, seconds / floorSum, "x", 3);
    // The same with the floors of before and of after the run alone: how far the disk's and the
    // machine's drift during the run moves the figure.
    const double sumBefore = (selects * before.selectUs + inserts * before.insertUs) / 1e6;
    const double sumAfter = (selects * after.selectUs + inserts * after.insertUs) / 1e6;
    printFigure("floor_ratio_range_low" + n, seconds / std::max(sumBefore, sumAfter), "x", 3);
    printFigure("floor_ratio_range_high" + n, seconds / std::min(sumBefore, sumAfter), "x", 3);
    printFigure("client_cpu_us_per_statement" + n, clientCpu * 1e6 / executions, "us", 1);
    printFigure("floor_client_cpu_us_per_statement" + n,
                (selects * (before.selectClientCpuUs + after.selectClientCpuUs) / 2 +
                 inserts * (before.insertClientCpuUs + after.insertClientCpuUs) / 2) /
                    (selects + inserts),
                "us", 1);
    printFigure("server_cpu_us_per_statement" + n, serverCpu * 1e6 / executions, "us", 1);
    printFigure("floor_server_cpu_us_per_statement" + n,
                (before.serverCpuUs + after.serverCpuUs) / 2, "us", 1);
    std::printf("# floors before/after the run: select %.1f/%.1f us, insert %.1f/%.1f us\n",
                before.selectUs, after.selectUs, before.insertUs, after.insertUs);
    if (serverAfter.stmtExecute - serverBefore.stmtExecute != static_cast<long long>(executions))
        std::printf("# note: the server counted %lld executions, the session %llu\n",
                    serverAfter.stmtExecute - serverBefore.stmtExecute,
                    static_cast<unsigned long long>(executions));
    std::fflush(stdout);

    BareConnection admin(env, "");
    admin.exec("DROP DATABASE " + database);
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
        for (int i = 3; i < argc; ++i) sizes.push_back(std::stoi(argv[i]));
        if (sizes.empty()) sizes = {100, 1000, 7000};
        {
            BareConnection admin(env, "");
            printText("innodb_flush_log_at_trx_commit",
                      admin.variable("innodb_flush_log_at_trx_commit"));
            printText("sync_binlog", admin.variable("sync_binlog"));
            printText("log_bin", admin.variable("log_bin"));
            printText("server_version", admin.variable("version"));
        }
        for (int rooms : sizes) benchOneHotel(env, schema, rooms, "");
        {
            RelaxedDurability relaxed(env);
            for (int rooms : sizes) benchOneHotel(env, schema, rooms, "_flush2");
        }
    } catch (const std::exception& e) {
        std::fprintf(stderr, "wadrin_bench_posting: %s\n", e.what());
        return 1;
    }
    return 0;
}
