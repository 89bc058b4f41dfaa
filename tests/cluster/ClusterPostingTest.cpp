// Two workstations, each connected to another node of a Galera cluster (the fixture starts three
// nodes; two serve here), reach the posting window at the same moment. The named lock holds on one
// node only, so only the cluster guard keeps them from posting a date twice; without it they
// refuse.
#include <gtest/gtest.h>
#include <mysql.h>

#include <QScopeGuard>
#include <chrono>
#include <cstdlib>
#include <exception>
#include <fstream>
#include <iterator>
#include <map>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "base/Error.h"
#include "faults/Hotel.h"
#include "posting/DatePosting.h"
#include "posting/PostingSystem.h"
#include "support/AddedRows.h"
#include "support/PostingInternals.h"
#include "support/PostingStation.h"
#include "support/ProgramRunner.h"

namespace wadrin::test {
namespace {

using Row = std::vector<std::string>;

constexpr std::chrono::seconds kDeadline(60);
constexpr int kRooms = 5;

std::string readFile(const std::string& path) {
    std::ifstream in(path);
    if (!in) throw std::runtime_error("cannot read " + path);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// One node of the cluster that scripts/testcluster started, read from its env file.
struct Node {
    std::string host;
    int port = 0;
    std::string user;
    std::string password;

    static Node read(const std::string& name) {
        const char* dir = std::getenv("WADRIN_TEST_CLUSTER_DIR");
        if (!dir) throw std::runtime_error("WADRIN_TEST_CLUSTER_DIR is not set: run with ctest");
        std::map<std::string, std::string> kv;
        std::ifstream in(std::string(dir) + "/" + name + ".env");
        for (std::string line; std::getline(in, line);) {
            const auto eq = line.find('=');
            if (eq != std::string::npos) kv[line.substr(0, eq)] = line.substr(eq + 1);
        }
        if (kv["PORT"].empty()) throw std::runtime_error("no test cluster in " + std::string(dir));
        return Node{kv["HOST"], std::stoi(kv["PORT"]), kv["USER"], kv["PASSWORD"]};
    }

    // Statements as the administrator. Reads wait until the node has applied every write that
    // the cluster committed before them (wsrep_sync_wait), so they see the other node's too.
    std::vector<Row> rows(const std::string& database, const std::string& sql) const {
        MYSQL* m = mysql_init(nullptr);
        mysql_options(m, MYSQL_SET_CHARSET_NAME, "latin1");
        const auto close = qScopeGuard([m] { mysql_close(m); });
        if (!mysql_real_connect(m, host.c_str(), user.c_str(), password.c_str(),
                                database.empty() ? nullptr : database.c_str(),
                                static_cast<unsigned>(port), nullptr, CLIENT_MULTI_STATEMENTS))
            throw std::runtime_error(std::string("cluster node: ") + mysql_error(m));
        const std::string all = "SET SESSION wsrep_sync_wait = 1;" + sql;
        std::vector<Row> out;
        int status = mysql_real_query(m, all.data(), all.size());
        while (status == 0) {
            if (MYSQL_RES* res = mysql_store_result(m)) {
                const unsigned n = mysql_num_fields(res);
                while (MYSQL_ROW r = mysql_fetch_row(res)) {
                    Row row;
                    for (unsigned i = 0; i < n; ++i) row.push_back(r[i] ? r[i] : "NULL");
                    out.push_back(std::move(row));
                }
                mysql_free_result(res);
            }
            status = mysql_next_result(m);
        }
        if (status > 0)
            throw std::runtime_error(std::string("cluster SQL failed: ") + mysql_error(m) + "\n" +
                                     sql);
        return out;
    }
    std::string scalar(const std::string& database, const std::string& sql) const {
        const auto r = rows(database, sql);
        return r.empty() || r[0].empty() ? "NULL" : r[0][0];
    }
};

// One workstation on one node.
PostingStation onNode(const Node& node, const std::string& database) {
    ConnectionSettings s;
    s.server = QString::fromStdString(node.host);
    s.userName = QString::fromStdString(node.user);
    s.password = QString::fromStdString(node.password);
    s.database = QString::fromStdString(database);
    s.port = node.port;
    return PostingStation(s);
}

class ClusterPostingTest : public ::testing::Test {
  protected:
    ClusterPostingTest() {
        const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
        database = std::string("cluster_") + info->name();
        node1.rows("", "DROP DATABASE IF EXISTS " + database + "; CREATE DATABASE " + database +
                           " CHARACTER SET latin1");
        node1.rows(database, readFile(WADRIN_SCHEMA_FILE));
        node1.rows(database, smallHotelSql(kRooms));
        // The second node has applied all of it before its workstation starts.
        if (node2.scalar(database, "SELECT COUNT(*) FROM TenantD") != std::to_string(kRooms))
            throw std::runtime_error("the second node does not hold the hotel");
    }
    ~ClusterPostingTest() override {
        try {
            node1.rows("", "DROP DATABASE IF EXISTS " + database);
        } catch (...) {
        }
    }

    // Adds the cluster guard on the first node and waits until the second node has applied it
    // as well: the other node applies a change of a table in the cluster's order, but it may do
    // so a moment later, and a workstation there that looked before would refuse to post.
    void installGuard() {
        node1.rows(database, readFile(WADRIN_CLUSTER_GUARD_SQL));
        const std::string guardOnNode2 =
            "SELECT COUNT(*) FROM information_schema.STATISTICS WHERE TABLE_SCHEMA = DATABASE() "
            "AND TABLE_NAME = 'DailyRate' AND INDEX_NAME = 'DailyRate_one_row_per_date'";
        const int deadline = std::chrono::milliseconds(kDeadline).count();
        if (!waitFor([&] { return node2.scalar(database, guardOnNode2) == "1"; }, deadline))
            throw std::runtime_error("the second node does not hold the cluster guard");
    }

    std::string count(const std::string& from, const std::string& where) {
        return node1.scalar(database, "SELECT COUNT(*) FROM " + from + " WHERE " + where);
    }

    // Both workstations tick at the same moment, each in a thread of its own, and meet in their
    // run's pause: both have written the date's marker in their open transaction before either
    // goes on. Returns what they wrote to standard error; their errors are passed on.
    std::string tickTogether(PostingStation& one, PostingStation& two) {
        Meeting meeting;
        bool met[2] = {false, false};
        one.view.duringPause = [&] { met[0] = meeting.arriveAndWait(kDeadline) || met[0]; };
        two.view.duringPause = [&] { met[1] = meeting.arriveAndWait(kDeadline) || met[1]; };
        std::exception_ptr errors[2];
        testing::internal::CaptureStderr();
        std::thread first([&] {
            try {
                one.posting.tick();
            } catch (...) {
                errors[0] = std::current_exception();
            }
        });
        try {
            two.posting.tick();
        } catch (...) {
            errors[1] = std::current_exception();
        }
        first.join();
        const std::string standardError = testing::internal::GetCapturedStderr();
        one.view.duringPause = nullptr;
        two.view.duringPause = nullptr;
        EXPECT_TRUE(met[0] && met[1]) << "the two postings did not overlap";
        for (auto& e : errors)
            if (e) std::rethrow_exception(e);
        return standardError;
    }

    const Node node1 = Node::read("node1");
    const Node node2 = Node::read("node2");
    std::string database;
};

int occurrences(const std::string& text, const std::string& part) {
    int n = 0;
    for (auto at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++n;
    return n;
}

TEST_F(ClusterPostingTest, WithTheGuardEachDateIsPostedOnceWhenBothPostItTogether) {
    installGuard();
    PostingStation one(onNode(node1, database)), two(onNode(node2, database));

    for (int day : {14, 15, 16}) {
        SCOPED_TRACE(day);
        const std::string date = "2023-03-" + std::to_string(day);
        one.clock.set(2023, 3, day, 14, 0, 0);
        two.clock.set(2023, 3, day, 14, 0, 0);

        const std::string standardError = tickTogether(one, two);

        // One of them posted the date whole; the other one's posting was rolled back, quietly.
        const std::string onDate = "XDate = '" + date + "'";
        EXPECT_EQ(count("DailyRate", onDate), "1");
        EXPECT_EQ(count("InvDetails", onDate), std::to_string(kRooms));
        EXPECT_EQ(count("NewDaily", onDate), std::to_string(kRooms));
        EXPECT_EQ(
            count("Traceop", onDate + " AND HEX(Operation) = '" + kPostingStartActionHex + "'"),
            "1");
        EXPECT_EQ(count("Traceop", onDate + " AND HEX(Operation) = '" + kRoomActionHex + "'"),
                  std::to_string(kRooms));
        EXPECT_EQ(node1.scalar(database, summariesOnSql(date)), "1");
        EXPECT_EQ(occurrences(standardError,
                              "another workstation posted " + std::to_string(day) + "/03/2023"),
                  1)
            << standardError;
        for (const RecordingView* view : {&one.view, &two.view}) {
            EXPECT_TRUE(view->timerEnabled);
            EXPECT_FALSE(view->posting);
            EXPECT_FALSE(view->busy);
        }

        // Later ticks of both find the committed marker.
        one.clock.set(2023, 3, day, 14, 0, 1);
        two.clock.set(2023, 3, day, 14, 0, 1);
        one.posting.tick();
        two.posting.tick();
        EXPECT_EQ(count("DailyRate", onDate), "1");
        EXPECT_EQ(count("NewDaily", onDate), std::to_string(kRooms));
    }
    EXPECT_TRUE(node1.rows(database, kDuplicateChargesSql).empty());
}

// The cluster aborts a posting whose date another node committed meanwhile, also while the
// posting waits between two statements. Whatever it sends after that must not be written on its
// own: the date is charged once, by the workstation that committed first.
TEST_F(ClusterPostingTest, AbortedWhileItWaitsWritesNothingMore) {
    installGuard();
    PostingStation one(onNode(node1, database)), two(onNode(node2, database));
    one.clock.set(2023, 3, 14, 14, 0, 0);
    two.clock.set(2023, 3, 14, 14, 0, 0);

    // In the pause of the second workstation's run, its marker is written in its open
    // transaction; the first workstation posts the date whole on the other node, and the second
    // node applies that (and so aborts the second's transaction) before the second goes on.
    bool othersPostingDone = false;
    two.view.duringPause = [&] {
        if (othersPostingDone) return;
        othersPostingDone = true;
        one.posting.tick();
        const int deadline = std::chrono::milliseconds(kDeadline).count();
        EXPECT_TRUE(waitFor(
            [&] {
                return node2.scalar(database,
                                    "SELECT COUNT(*) FROM DailyRate WHERE XDate = '2023-03-14'") ==
                       "1";
            },
            deadline));
    };
    testing::internal::CaptureStderr();
    try {
        two.posting.tick();
    } catch (const Error&) {
        // A failed attempt is as good as a quiet one here; what counts is what was written.
    }
    const std::string standardError = testing::internal::GetCapturedStderr();
    two.view.duringPause = nullptr;
    ASSERT_TRUE(othersPostingDone);

    const std::string onDate = "XDate = '2023-03-14'";
    EXPECT_EQ(count("DailyRate", onDate), "1");
    EXPECT_EQ(count("InvDetails", onDate), std::to_string(kRooms)) << standardError;
    EXPECT_EQ(count("NewDaily", onDate), std::to_string(kRooms));
    EXPECT_EQ(count("Traceop", onDate + " AND HEX(Operation) = '" + kRoomActionHex + "'"),
              std::to_string(kRooms));
    EXPECT_EQ(node1.scalar(database, summariesOnSql("2023-03-14")), "1");
    EXPECT_TRUE(node1.rows(database, kDuplicateChargesSql).empty());
}

// Both refuse while the guard is missing, and post on their next tick once an administrator has
// added it, without a restart.
TEST_F(ClusterPostingTest, WithoutTheGuardNeitherWorkstationPostsUntilItIsAdded) {
    PostingStation one(onNode(node1, database)), two(onNode(node2, database));
    for (PostingStation* ws : {&one, &two}) {
        ws->clock.set(2023, 3, 14, 14, 0, 0);
        try {
            ws->posting.tick();
            ADD_FAILURE() << "a workstation on a cluster without the guard did not refuse";
        } catch (const Error& e) {
            EXPECT_NE(e.message().indexOf(QStringLiteral("sql/cluster-guard.sql")), -1) << e.what();
        }
        EXPECT_EQ(ws->posting.postDate(ws->clock.date()), PostingOutcome::Refused);
        EXPECT_TRUE(ws->view.log.filter(QStringLiteral("timer")).isEmpty());
    }
    EXPECT_EQ(count("DailyRate", "XDate = '2023-03-14'"), "0");
    EXPECT_EQ(node1.scalar(database, "SELECT COUNT(*) FROM Traceop"), "0");
    EXPECT_EQ(node1.scalar(database, "SELECT COUNT(*) FROM NewDaily"), "0");

    installGuard();
    for (PostingStation* ws : {&two, &one}) {
        ws->clock.set(2023, 3, 14, 14, 0, 1);
        ws->posting.tick();
    }
    EXPECT_EQ(count("DailyRate", "XDate = '2023-03-14'"), "1");
    EXPECT_EQ(count("NewDaily", "XDate = '2023-03-14'"), std::to_string(kRooms));
    EXPECT_EQ(count("InvDetails", "XDate = '2023-03-14'"), std::to_string(kRooms));
    EXPECT_EQ(two.view.lastPostingDate, QStringLiteral("14/03/2023"));
}

// The headless commands of the real program on a cluster node: without the guard the connection
// test fails and a missed day is not posted; with it both go ahead, and the check agrees.
TEST_F(ClusterPostingTest, TheCommandsFollowTheGuard) {
    wadrin::test::Workstation station(
        DatabaseAddress{node1.host, node1.port, node1.user, node1.password, database});
    const QStringList postMissed = {QStringLiteral("--post-missed")};
    const QString afterTheWindow = QStringLiteral("2023-03-14 15:00:00");
    const auto describe = [](const wadrin::test::Workstation::CommandRun& r) {
        return "exit " + std::to_string(r.exitCode) + "\n" + r.out.toStdString() +
               r.err.toStdString();
    };

    auto r = station.run({QStringLiteral("--test-connection")});
    EXPECT_EQ(r.exitCode, 1) << describe(r);
    EXPECT_TRUE(r.out.contains(QStringLiteral("\nFAIL  a Galera cluster node: "))) << describe(r);
    r = station.run(postMissed, afterTheWindow);
    EXPECT_EQ(r.exitCode, 1) << describe(r);
    EXPECT_TRUE(r.err.contains(QStringLiteral("sql/cluster-guard.sql"))) << describe(r);
    EXPECT_EQ(count("DailyRate", "TRUE"), "1");  // the hotel's marker of 13 March only

    node1.rows(database, readFile(WADRIN_CLUSTER_GUARD_SQL));
    r = station.run({QStringLiteral("--test-connection")});
    EXPECT_EQ(r.exitCode, 0) << describe(r);
    EXPECT_TRUE(
        r.out.contains(QStringLiteral("\nok    a Galera cluster node, with the cluster "
                                      "guard in place\n")))
        << describe(r);
    r = station.run(postMissed, afterTheWindow);
    EXPECT_EQ(r.exitCode, 0) << describe(r);
    EXPECT_EQ(count("NewDaily", "XDate = '2023-03-14'"), std::to_string(kRooms));
    // Every room charged once; posted after its window, which is worth a look only.
    r = station.run({QStringLiteral("--check"), QStringLiteral("2023-03-14")});
    EXPECT_EQ(r.exitCode, 1) << describe(r);
    EXPECT_TRUE(r.out.startsWith(
        QStringLiteral("WADRIN POSTING WARNING - 2023-03-14: posted outside its window")))
        << describe(r);
}

// A cluster node takes added rows as ordinary statements of many rows each (never as arrays of
// parameters, which an aborted transaction does not stop): a few executions for thousands of rows,
// the full size prepared once, a last smaller set for its one execution; a text whose last VALUES
// is not its row group goes once a row.
TEST_F(ClusterPostingTest, AddedRowsGoInAsFewStatementsOfManyRows) {
    PostingStation station = onNode(node1, database);
    checkAddedRows(station.session,
                   [&](const std::string& sql) { return node1.rows(database, sql); },
                   {{"thousands of rows", 0, 4100, false, 2, 3},
                    {"a handful", 1, 5, true, 1, 2},
                    {"another VALUES", 2, 4, false, 4, 1}});
}

}  // namespace
}  // namespace wadrin::test
