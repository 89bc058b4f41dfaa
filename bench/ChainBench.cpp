// A hotel group posted from one machine against a three-node Galera cluster: HOTELS generated
// hotels of ROOMS occupied rooms, each in its own database with the cluster guard, each posted by
// its own plain service process (WadrinRate --config DIR --service, as the template unit starts
// it, not under systemd), all started together a few seconds before their 14:00 under
// libfaketime on one shared clock; the hotels' services connect to the three nodes in turn.
// Then, on the same cluster, one hotel of HOTELS x ROOMS rooms posted by one service started the
// same way.
//
//   wadrin_bench_chain APP CLUSTER_DIR SCHEMA_FILE GUARD_FILE FAKETIME_LIB WORK_DIR [HOTELS]
//   [ROOMS]
//
// CLUSTER_DIR holds node1.env, node2.env and node3.env of scripts/testcluster. Prints:
//   chain_seconds_HxR   seconds from the hotels' 14:00:00 until every hotel's posting committed
//   chain_single_seconds_N   the same for the one hotel of N rooms
//   chain_ratio_HxR     the first over the second
#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QThread>
#include <QTimeZone>
#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <deque>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "BareClient.h"
#include "HotelGenerator.h"
#include "Measure.h"

using namespace wadrin::bench;

namespace {

// The generated hotels' posting date; the services start three seconds before its window.
const std::string kPostingDate = "2023-03-14";
const QDateTime kWindowOpens(QDate(2023, 3, 14), QTime(14, 0), QTimeZone::utc());
constexpr int kSecondsBeforeWindow = 3;
constexpr double kGiveUpSeconds = 600.0;

std::string readFile(const std::string& path) {
    std::ifstream in(path);
    if (!in) fail("cannot read " + path);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

// A generated hotel in its own database, guarded for the cluster, with the posting date still to
// post (the generator writes its marker, as the trigger would before a run).
void makeHotel(const ServerEnv& node, const std::string& schema, const std::string& guard,
               const std::string& database, int rooms) {
    {
        BareConnection admin(node, "", true);
        admin.exec("DROP DATABASE IF EXISTS " + database + "; CREATE DATABASE " + database +
                   " CHARACTER SET latin1");
    }
    BareConnection db(node, database, true);
    db.exec(schema);
    HotelPlan plan;
    plan.occupiedRooms = rooms;
    generateHotel(db, plan);
    db.exec("DELETE FROM DailyRate WHERE XDate = '" + kPostingDate + "'");
    db.exec(guard);
}

void writeFile(const QString& path, const std::string& text) {
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly) ||
        file.write(text.data(), static_cast<qint64>(text.size())) < 0)
        fail("cannot write " + path.toStdString());
}

// The hotel's settings folder for --config, pointing at one node.
QString writeHotelFolder(const QString& work, const ServerEnv& node, const std::string& database) {
    const QString folder = work + u'/' + QString::fromStdString(database);
    QDir().mkpath(folder);
    writeFile(folder + QStringLiteral("/wadrinIP.txt"), node.host + "\n" + node.user +
                                                            "\n\n\n\n\n" + database + "\n" +
                                                            std::to_string(node.port) + "\n");
    writeFile(folder + QStringLiteral("/WadrinRate.conf"),
              "[Database]\nPassword=" + node.password + "\nSslMode=DISABLED\n");
    QFile::setPermissions(folder + QStringLiteral("/WadrinRate.conf"),
                          QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    return folder;
}

struct Hotel {
    std::string database;
    QString folder;
};

// Where each hotel's time went, from its rows: when its posting wrote the marker (the tick that
// found the window, the lock and the first reads behind it) and its last trace row (the writes
// done; the commit follows). In milliseconds after 14:00:00.
struct HotelTimes {
    long long markerMs = -1;
    long long lastRowMs = -1;
};

HotelTimes readTimes(BareConnection& poll, const std::string& database) {
    const auto msAfterWindow = [&](const std::string& sql) {
        const std::string value = poll.scalar(sql);
        return value.empty() ? -1LL : std::llround(std::stod(value) * 1000.0);
    };
    const std::string onDate = " WHERE XDate = '" + kPostingDate + "'";
    return {msAfterWindow("SELECT TIME_TO_SEC(TIMEDIFF(MIN(XTime), '14:00:00')) FROM " + database +
                          ".DailyRate" + onDate),
            msAfterWindow("SELECT TIME_TO_SEC(TIMEDIFF(MAX(XTime), '14:00:00')) FROM " + database +
                          ".Traceop" + onDate)};
}

// The services on the nodes, counted from the servers' process lists.
long long connectedServices(std::deque<BareConnection>& nodes, const std::string& user) {
    long long n = 0;
    for (BareConnection& node : nodes)
        n += node.integer("SELECT COUNT(*) FROM information_schema.PROCESSLIST WHERE USER = '" +
                          user + "' AND DB IS NOT NULL AND ID <> CONNECTION_ID()");
    return n;
}

// Starts a service for each hotel at once and waits until every hotel's marker is committed;
// gives the seconds from the hotels' 14:00:00 until then. The services share one faked clock,
// as the hotels of one machine share its clock: the real time moved back by whole seconds, so
// that the hotels' 14:00:00 falls on a whole second of the real clock at least three seconds
// ahead, and the monotonic clock left alone. The measure starts at that moment of the real
// clock, however long the services took to start before it.
double postTogether(const std::vector<Hotel>& hotels, const QString& app, const QString& faketime,
                    const std::vector<ServerEnv>& nodes, const std::vector<int>& nodePids,
                    const QString& work) {
    using namespace std::chrono;
    const qint64 windowAt = duration_cast<seconds>(system_clock::now().time_since_epoch()).count() +
                            1 + kSecondsBeforeWindow;
    const qint64 offset = kWindowOpens.toSecsSinceEpoch() - windowAt;
    const SteadyClock::time_point windowOpens =
        SteadyClock::now() + duration_cast<SteadyClock::duration>(
                                 system_clock::time_point(seconds(windowAt)) - system_clock::now());

    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("TZ"), QStringLiteral("UTC"));
    env.insert(QStringLiteral("LC_ALL"), QStringLiteral("en_GB.UTF-8"));
    env.insert(QStringLiteral("LD_PRELOAD"), faketime);
    env.insert(QStringLiteral("FAKETIME"), QString::number(offset));
    env.insert(QStringLiteral("FAKETIME_DONT_FAKE_MONOTONIC"), QStringLiteral("1"));
    env.insert(QStringLiteral("HOME"), work);
    env.insert(QStringLiteral("TMPDIR"), work);
    // Under a sanitizer build the allocator must not read the faked clock (it deadlocks).
    env.insert(QStringLiteral("ASAN_OPTIONS"),
               QStringLiteral("verify_asan_link_order=0:allocator_release_to_os_interval_ms=-1"));
    env.remove(QStringLiteral("NOTIFY_SOCKET"));
    env.remove(QStringLiteral("JOURNAL_STREAM"));

    // One statement that counts the committed markers of every hotel, read after the cluster
    // has applied what any node committed.
    std::string count = "SELECT 0";
    for (const Hotel& h : hotels)
        count += " + (SELECT COUNT(*) FROM " + h.database + ".DailyRate WHERE XDate = '" +
                 kPostingDate + "')";
    std::deque<BareConnection> polls;
    for (const ServerEnv& node : nodes) polls.emplace_back(node, "");
    BareConnection& poll = polls.front();
    poll.exec("SET SESSION wsrep_sync_wait = 1");

    std::vector<QProcess*> services;
    for (const Hotel& h : hotels) {
        auto* service = new QProcess;
        service->setProcessEnvironment(env);
        service->setStandardOutputFile(h.folder + QStringLiteral("/service.log"));
        service->setStandardErrorFile(h.folder + QStringLiteral("/service.log"));
        service->start(app, {QStringLiteral("--config"), h.folder, QStringLiteral("--service")});
        services.push_back(service);
    }
    // Whether the services were all up before their window: else the figure holds their start.
    QThread::usleep(static_cast<unsigned long>(std::max<long long>(
        0, duration_cast<microseconds>(windowOpens - SteadyClock::now() - milliseconds(200))
               .count())));
    const long long connected = connectedServices(polls, nodes.front().user);
    if (connected < static_cast<long long>(hotels.size()))
        std::fprintf(stderr,
                     "chain: %lld of %zu services connected 0.2 s before their window; the "
                     "figure holds the others' start\n",
                     connected, hotels.size());
    // The CPU the services and the nodes spend from here to the last commit.
    const auto cpuOf = [](const std::vector<int>& pids) {
        double sum = 0;
        for (int pid : pids) sum += std::max(0.0, processSchedCpuSeconds(pid));
        return sum;
    };
    std::vector<int> servicePids;
    for (QProcess* service : services)
        servicePids.push_back(static_cast<int>(service->processId()));
    const double servicesCpu = cpuOf(servicePids);
    const double nodesCpu = cpuOf(nodePids);
    while (SteadyClock::now() < windowOpens) QThread::usleep(1000);

    long long posted = 0;
    double seconds = -1;
    while (SteadyClock::now() - windowOpens < duration<double>(kGiveUpSeconds)) {
        posted = poll.integer(count);
        if (posted >= static_cast<long long>(hotels.size())) {
            seconds = duration<double>(SteadyClock::now() - windowOpens).count();
            break;
        }
        QThread::msleep(20);
    }
    const double servicesCpuUsed = cpuOf(servicePids) - servicesCpu;
    const double nodesCpuUsed = cpuOf(nodePids) - nodesCpu;
    for (QProcess* service : services) {
        service->terminate();
        if (!service->waitForFinished(30000)) service->kill();
        service->waitForFinished(5000);
        delete service;
    }
    if (seconds < 0)
        fail(std::to_string(posted) + " of " + std::to_string(hotels.size()) +
             " hotels posted in " + std::to_string(kGiveUpSeconds) + " s; see " +
             work.toStdString() + "/*/service.log");
    if (posted != static_cast<long long>(hotels.size())) fail("a hotel was posted more than once");

    HotelTimes first{1LL << 40, 1LL << 40}, last;
    for (const Hotel& h : hotels) {
        const HotelTimes t = readTimes(poll, h.database);
        first = {std::min(first.markerMs, t.markerMs), std::min(first.lastRowMs, t.lastRowMs)};
        last = {std::max(last.markerMs, t.markerMs), std::max(last.lastRowMs, t.lastRowMs)};
    }
    std::fprintf(stderr,
                 "chain: %zu hotels: markers written %lld-%lld ms after 14:00:00, last rows "
                 "%lld-%lld ms, all committed %.0f ms; CPU from 0.2 s before: services %.2f s, "
                 "nodes %.2f s\n",
                 hotels.size(), first.markerMs, last.markerMs, first.lastRowMs, last.lastRowMs,
                 seconds * 1000, servicesCpuUsed, nodesCpuUsed);
    return seconds;
}

}  // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    if (argc < 7) {
        std::fprintf(stderr,
                     "usage: %s APP CLUSTER_DIR SCHEMA_FILE GUARD_FILE FAKETIME_LIB WORK_DIR "
                     "[HOTELS] [ROOMS]\n",
                     argv[0]);
        return 2;
    }
    try {
        const QString program = QString::fromLocal8Bit(argv[1]);
        const std::string clusterDir = argv[2];
        const std::string schema = readFile(argv[3]);
        const std::string guard = readFile(argv[4]);
        const QString faketime = QString::fromLocal8Bit(argv[5]);
        const QString work = QDir(QString::fromLocal8Bit(argv[6])).absolutePath();
        const int hotelCount = argc > 7 ? std::stoi(argv[7]) : 30;
        const int rooms = argc > 8 ? std::stoi(argv[8]) : 300;
        std::vector<ServerEnv> nodes;
        std::vector<int> nodePids;
        for (int n = 1; n <= 3; ++n) {
            const std::string node = clusterDir + "/node" + std::to_string(n);
            nodes.push_back(ServerEnv::load(node + ".env"));
            nodePids.push_back(std::stoi(readFile(node + "/mariadbd.pid")));
        }

        std::vector<Hotel> group;
        for (int i = 0; i < hotelCount; ++i) {
            const ServerEnv& node = nodes[static_cast<size_t>(i) % nodes.size()];
            const std::string database = "chain_" + std::to_string(i + 1);
            makeHotel(nodes[0], schema, guard, database, rooms);
            group.push_back({database, writeHotelFolder(work, node, database)});
        }
        const std::string size = std::to_string(hotelCount) + "x" + std::to_string(rooms);
        const double chain = postTogether(group, program, faketime, nodes, nodePids, work);
        printFigure("chain_seconds_" + size, chain, "s", 2);

        const int allRooms = hotelCount * rooms;
        const std::string single = "chain_single";
        makeHotel(nodes[0], schema, guard, single, allRooms);
        const std::vector<Hotel> one{{single, writeHotelFolder(work, nodes[0], single)}};
        const double alone = postTogether(one, program, faketime, nodes, nodePids, work);
        printFigure("chain_single_seconds_" + std::to_string(allRooms), alone, "s", 2);
        printFigure("chain_ratio_" + size, alone > 0 ? chain / alone : 0, "x", 2);

        BareConnection admin(nodes[0], "", true);
        std::string drop = "DROP DATABASE " + single;
        for (const Hotel& h : group) drop += "; DROP DATABASE " + h.database;
        admin.exec(drop);
    } catch (const std::exception& e) {
        std::fprintf(stderr, "wadrin_bench_chain: %s\n", e.what());
        return 1;
    }
    return 0;
}
