// --check --since on a long history: a generated hotel posted once by the program's own posting,
// that posting copied to every later date of the range, then the check's reads and judgement of
// the whole range (readPostingFacts, judgePosting), timed, for ranges of growing length. The
// number of statements (the server's Com_stmt_execute; nothing else runs on the throwaway server)
// must not grow with the range.
//
// usage: wadrin_bench_check ENV_FILE SCHEMA_FILE [ROOMS [DAYS]]   (defaults 500 rooms, 365 days)
#include <QCoreApplication>
#include <cstdio>
#include <fstream>
#include <map>
#include <sstream>

#include "BareClient.h"
#include "HotelGenerator.h"
#include "Measure.h"
#include "base/Clock.h"
#include "db/Session.h"
#include "posting/NoWindow.h"
#include "posting/PostingCheck.h"
#include "posting/PostingSystem.h"

using namespace wadrin;
using namespace wadrin::bench;

namespace {

class FixedClock final : public Clock {
  public:
    explicit FixedClock(DateTimeValue value) : value_(value) {}
    DateTimeValue now() const override { return value_; }

  private:
    DateTimeValue value_;
};

std::string readFile(const std::string& path) {
    std::ifstream in(path);
    if (!in) fail("cannot read " + path);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

ConnectionSettings settingsFor(const ServerEnv& env, const std::string& database) {
    ConnectionSettings cs;
    cs.server = QString::fromStdString(env.host);
    cs.userName = QString::fromStdString(env.user);
    cs.password = QString::fromStdString(env.password);
    cs.database = QString::fromStdString(database);
    cs.port = env.port;
    return cs;
}

// The columns of a table but its key, with XDate moved on by the sequence's value in days.
std::pair<std::string, std::string> copiedColumns(BareConnection& db, const std::string& table) {
    std::string into, from;
    for (const Row& r : db.rows("SELECT COLUMN_NAME FROM information_schema.COLUMNS WHERE "
                                "TABLE_SCHEMA = DATABASE() AND TABLE_NAME = '" +
                                table +
                                "' AND EXTRA NOT LIKE '%auto_increment%' ORDER BY "
                                "ORDINAL_POSITION")) {
        const std::string& c = r[0];
        into += (into.empty() ? "" : ", ") + c;
        from +=
            std::string(from.empty() ? "" : ", ") + (c == "XDate" ? "XDate + INTERVAL seq DAY" : c);
    }
    return {into, from};
}

}  // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    if (argc < 3) {
        std::fprintf(stderr, "usage: %s ENV_FILE SCHEMA_FILE [ROOMS [DAYS]]\n", argv[0]);
        return 2;
    }
    try {
        const ServerEnv env = ServerEnv::load(argv[1]);
        const int rooms = argc > 3 ? std::stoi(argv[3]) : 500;
        const int days = argc > 4 ? std::stoi(argv[4]) : 365;
        const std::string database = "bench_check";
        const DateTimeValue first = datetime::encodeDate(2023, 3, 14);
        {
            BareConnection admin(env, "", true);
            admin.exec("DROP DATABASE IF EXISTS " + database + "; CREATE DATABASE " + database +
                       " CHARACTER SET latin1");
        }
        BareConnection db(env, database, true);
        db.exec(readFile(argv[2]));
        HotelPlan plan;
        plan.occupiedRooms = rooms;
        generateHotel(db, plan);
        db.exec("DELETE FROM DailyRate");
        {
            FixedClock clock(first + datetime::encodeTime(14, 0, 0));
            NoWindow view;
            PostingSystem posting(clock, view);
            posting.connect(settingsFor(env, database));
            if (posting.postDate(first) != PostingOutcome::Posted)
                fail("the first date was not posted");
        }
        const auto copyStart = SteadyClock::now();
        for (const char* table : {"InvDetails", "NewDaily", "Traceop", "DailyRate"}) {
            const auto [into, from] = copiedColumns(db, table);
            db.exec(std::string("INSERT INTO ") + table + " (" + into + ") SELECT " + from +
                    " FROM " + table + " JOIN seq_1_to_" + std::to_string(days - 1) +
                    " WHERE XDate = '2023-03-14'");
        }
        printFigure("check_history_copy_seconds", secondsSince(copyStart), "s", 1);
        printFigure("check_invoice_lines", db.integer("SELECT COUNT(*) FROM InvDetails"), "rows",
                    0);
        printFigure("check_trace_rows", db.integer("SELECT COUNT(*) FROM Traceop"), "rows", 0);

        Session session;
        session.connection.configure(settingsFor(env, database));
        session.connection.open();
        for (int length : {1, 30, days}) {
            double quickest = 1e9;
            long long statements = 0;
            std::map<CheckStatus, int> statuses;
            for (int round = 0; round < 3; ++round) {
                statuses.clear();
                const long long before = db.globalStatus("Com_stmt_execute");
                const auto start = SteadyClock::now();
                const CheckedDates checked = readPostingFacts(session, first, first + (length - 1));
                for (const PostingFacts& facts : checked.dates)
                    ++statuses[judgePosting(facts, checked.residents).status()];
                quickest = std::min(quickest, secondsSince(start));
                statements = db.globalStatus("Com_stmt_execute") - before;
            }
            // Appended piece by piece: GCC 12 at -O3 takes "_" + std::to_string(…) for an
            // overlapping copy (-Wrestrict) and the warnings-as-errors build stops on it.
            std::string suffix = "_";
            suffix += std::to_string(length);
            suffix += "d_";
            suffix += std::to_string(rooms);
            printFigure("check_seconds" + suffix, quickest, "s", 3);
            printFigure("check_statements" + suffix, static_cast<double>(statements), "statements",
                        0);
            printFigure("check_dates_ok" + suffix, statuses[CheckStatus::Ok], "dates", 0);
        }
    } catch (const std::exception& e) {
        std::fprintf(stderr, "wadrin_bench_check: %s\n", e.what());
        return 1;
    }
    return 0;
}
