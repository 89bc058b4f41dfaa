// --preview against the posting it foretells: a generated hotel, its preview (the posting's own
// reads and rules, read-only) and its posting by the program's own posting system, each timed
// three times on the same rows (the posting's rows are deleted between its rounds); the quickest
// of each. The figure preview_ratio_ROOMS is preview time / posting time. The preview must name
// the rooms the posting then charges, or the benchmark fails.
//
// usage: wadrin_bench_preview ENV_FILE SCHEMA_FILE [ROOMS]   (default 7000 occupied rooms)
#include <QCoreApplication>
#include <algorithm>
#include <cstdio>
#include <fstream>
#include <sstream>

#include "BareClient.h"
#include "HotelGenerator.h"
#include "Measure.h"
#include "base/Clock.h"
#include "db/Session.h"
#include "posting/NoWindow.h"
#include "posting/PostingPreview.h"
#include "posting/PostingSystem.h"

using namespace wadrin;
using namespace wadrin::bench;

namespace {

// Returns one fixed instant, so every posting round sees the same "now".
class FixedClock final : public Clock {
  public:
    explicit FixedClock(DateTimeValue value) : value_(value) {}
    DateTimeValue now() const override { return value_; }

  private:
    DateTimeValue value_;
};

// Reads the whole file into one string, or fails. Here it holds the schema script, which one exec
// call runs.
std::string readFile(const std::string& path) {
    std::ifstream in(path);
    if (!in) fail("cannot read " + path);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

// Settings for the program's own client, aimed at the bench database, built from the environment's
// host, user, password and port.
ConnectionSettings settingsFor(const ServerEnv& env, const std::string& database) {
    ConnectionSettings cs;
    cs.server = QString::fromStdString(env.host);
    cs.userName = QString::fromStdString(env.user);
    cs.password = QString::fromStdString(env.password);
    cs.database = QString::fromStdString(database);
    cs.port = env.port;
    return cs;
}

}  // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    if (argc < 3) {
        std::fprintf(stderr, "usage: %s ENV_FILE SCHEMA_FILE [ROOMS]\n", argv[0]);
        return 2;
    }
    try {
        const ServerEnv env = ServerEnv::load(argv[1]);
        // A ROOMS argument that is not a number makes std::stoi throw; the handler below reports
        // it and returns 1.
        const int rooms = argc > 3 ? std::stoi(argv[3]) : 7000;
        const std::string database = "bench_preview";
        const DateTimeValue date = datetime::encodeDate(2023, 3, 14);
        {
            // The admin connection has no database. Its block closes it before the new database is
            // used.
            BareConnection admin(env, "", true);
            admin.exec("DROP DATABASE IF EXISTS " + database + "; CREATE DATABASE " + database +
                       " CHARACTER SET latin1");
        }
        BareConnection db(env, database, true);
        db.exec(readFile(argv[2]));
        HotelPlan plan;
        plan.occupiedRooms = rooms;
        generateHotel(db, plan);
        // DailyRate starts empty, and each posting round empties it again, so the preview and the
        // postings read the same rows.
        db.exec("DELETE FROM DailyRate");

        constexpr int kRounds = 3;
        // A large starting value, so the first round's time becomes the minimum.
        double previewSeconds = 1e9;
        int previewCharged = 0;
        {
            // The preview gets its own session, which closes when this block ends, before the
            // check for written charges.
            Session session;
            session.connection.configure(settingsFor(env, database));
            session.connection.open();
            for (int round = 0; round < kRounds; ++round) {
                const auto start = SteadyClock::now();
                const PostingPreview preview = previewPosting(session, date);
                previewSeconds = std::min(previewSeconds, secondsSince(start));
                // Each round overwrites the count; all rounds read the same rows, and the last
                // count is compared with the posting.
                previewCharged = preview.roomsCharged;
            }
        }
        // The preview must only read; any InvDetails row means it wrote charges.
        if (db.integer("SELECT COUNT(*) FROM InvDetails") != 0) fail("the preview wrote charges");

        double postingSeconds = 1e9;
        for (int round = 0; round < kRounds; ++round) {
            // Every round starts from the same empty tables; the last round's rows stay for the
            // count below.
            db.exec(
                "DELETE FROM InvDetails; DELETE FROM NewDaily; DELETE FROM Traceop; DELETE "
                "FROM DailyRate");
            // 14:00 on the posted date.
            FixedClock clock(date + datetime::encodeTime(14, 0, 0));
            NoWindow view;
            PostingSystem posting(clock, view);
            posting.connect(settingsFor(env, database));
            const auto start = SteadyClock::now();
            // Only postDate is timed; building and connecting the posting system stay outside the
            // measured time.
            if (posting.postDate(date) != PostingOutcome::Posted) fail("the date was not posted");
            postingSeconds = std::min(postingSeconds, secondsSince(start));
        }
        // The rows that the last posting round wrote.
        const long long written = db.integer("SELECT COUNT(*) FROM InvDetails");
        if (written != previewCharged)
            fail("the preview charged " + std::to_string(previewCharged) +
                 " rooms, the posting wrote " + std::to_string(written));

        const std::string suffix = "_" + std::to_string(rooms);
        printFigure("preview_seconds" + suffix, previewSeconds, "s", 3);
        printFigure("preview_posting_seconds" + suffix, postingSeconds, "s", 3);
        // Example: a 0.5 s preview and a 2.0 s posting give 0.25. Below 1 means the preview is the
        // faster of the two.
        printFigure("preview_ratio" + suffix, previewSeconds / postingSeconds, "ratio", 2);
    } catch (const std::exception& e) {
        std::fprintf(stderr, "wadrin_bench_preview: %s\n", e.what());
        return 1;
    }
    return 0;
}
