// Runs the real WadrinRate executable against the throwaway server and measures its start-up
// and what it costs while it waits between postings.
//
//   wadrin_bench_app APP ENV_FILE WORK_DIR FAKETIME_LIB [IDLE_SECONDS] [STARTS] [REAL_SECONDS]
//
// Start-up: process start to the start-up trace row and to the window's first activation (the
// two reads that activation makes), polled on the server. Idle: CPU per tick and resident memory
// from /proc while the program ticks outside the posting window, its clock sped up by libfaketime,
// and the same for a bare Qt clock program (wadrin_bench_label --serve-clock, beside this one)
// under the same conditions, on the faked and on the real clock. The service (wadrin-rated
// --service, beside APP) against a bare QCoreApplication clock (wadrin_bench_core_clock), on the
// real clock, side by side.

#include <fcntl.h>
#include <sched.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <thread>
#include <vector>

#include "BareClient.h"
#include "HotelGenerator.h"
#include "Measure.h"

extern char** environ;

using namespace wadrin::bench;
namespace fs = std::filesystem;

namespace {

const std::string kDatabase = "bench_app";
constexpr int kFakeSpeed = 60;
// Outside the posting window and a few seconds after the top of an hour, so the first minute
// (whose ticks read the last-posting date) is over within a second of real time.
const std::string kFakeStart = "@2023-03-14 08:00:05";

struct Child {
    pid_t pid = -1;
    Child() = default;
    Child(const Child&) = delete;
    Child& operator=(const Child&) = delete;
    Child(Child&& other) noexcept : pid(other.pid) { other.pid = -1; }
    void stop() {
        if (pid <= 0) return;
        kill(pid, SIGTERM);
        int status = 0;
        for (int i = 0; i < 300; ++i) {
            if (waitpid(pid, &status, WNOHANG) == pid) {
                pid = -1;
                return;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        kill(pid, SIGKILL);
        waitpid(pid, &status, 0);
        pid = -1;
    }
    ~Child() { stop(); }
};

void writeFile(const fs::path& path, const std::string& text) {
    fs::create_directories(path.parent_path());
    std::ofstream out(path);
    out << text;
    if (!out) fail("cannot write " + path.string());
}

// A home folder that points the program at the benchmark's database, and a private temporary
// folder for its single-instance lock, so no other instance on this machine is disturbed.
struct ProgramHome {
    fs::path home, temp, runtime, machine;

    ProgramHome(const fs::path& work, const ServerEnv& env) {
        home = work / "home";
        temp = work / "tmp";
        runtime = work / "run";
        machine = work / "machine";
        fs::create_directories(temp);
        fs::create_directories(runtime);
        fs::permissions(runtime, fs::perms::owner_all);
        // The same settings for the user (the window) and the machine (the service).
        const std::string settings = env.host + "\n" + env.user + "\n\n\n\n\n" + kDatabase + "\n" +
                                     std::to_string(env.port) + "\n";
        // Unencrypted, as the idle figures of earlier runs on a server without TLS.
        const std::string password =
            "[Database]\nPassword=" + env.password + "\nSslMode=DISABLED\n";
        writeFile(home / "wadrinIP.txt", settings);
        writeFile(machine / "Wadrin/wadrinIP.txt", settings);
        for (const fs::path& conf :
             {home / ".config/Wadrin/WadrinRate.conf", machine / "Wadrin/WadrinRate.conf"}) {
            writeFile(conf, password);
            fs::permissions(conf, fs::perms::owner_read | fs::perms::owner_write);
        }
    }
};

Child spawn(const std::string& app, const ProgramHome& home,
            const std::vector<std::string>& extraEnv, const std::vector<std::string>& args = {}) {
    std::vector<std::string> env;
    const std::vector<std::string> replaced = {
        "HOME=",       "TMPDIR=",   "XDG_CONFIG_HOME=", "XDG_RUNTIME_DIR=", "QT_QPA_PLATFORM=",
        "LD_PRELOAD=", "FAKETIME=", "LC_ALL=",          "XDG_CONFIG_DIRS="};
    for (char** e = environ; *e; ++e) {
        const std::string entry = *e;
        const bool drop = std::any_of(replaced.begin(), replaced.end(),
                                      [&](const std::string& p) { return entry.rfind(p, 0) == 0; });
        if (!drop) env.push_back(entry);
    }
    env.push_back("HOME=" + home.home.string());
    env.push_back("TMPDIR=" + home.temp.string());
    env.push_back("XDG_CONFIG_HOME=" + (home.home / ".config").string());
    env.push_back("XDG_RUNTIME_DIR=" + home.runtime.string());
    env.push_back("XDG_CONFIG_DIRS=" + home.machine.string());
    env.push_back("QT_QPA_PLATFORM=offscreen");
    env.push_back("LC_ALL=en_GB.UTF-8");
    // TZ is passed on as it is: unset on a workstation, where the zone comes from /etc/localtime.
    for (const auto& e : extraEnv) env.push_back(e);

    std::vector<char*> envp;
    for (auto& e : env) envp.push_back(e.data());
    envp.push_back(nullptr);
    std::vector<std::string> words = {app};
    words.insert(words.end(), args.begin(), args.end());
    std::vector<char*> argv;
    for (auto& w : words) argv.push_back(w.data());
    argv.push_back(nullptr);

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    const std::string log = (home.temp / "program.log").string();
    posix_spawn_file_actions_addopen(&actions, 1, log.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0600);
    posix_spawn_file_actions_addopen(&actions, 2, log.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0600);
    Child child;
    const int rc =
        posix_spawn(&child.pid, app.c_str(), &actions, nullptr, argv.data(), envp.data());
    posix_spawn_file_actions_destroy(&actions);
    if (rc != 0) fail("cannot start " + app + ": " + std::strerror(rc));
    return child;
}

bool alive(const Child& c) {
    int status = 0;
    return c.pid > 0 && waitpid(c.pid, &status, WNOHANG) == 0;
}

double median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v.empty() ? 0 : v[v.size() / 2];
}

struct StartTimes {
    double rowMs = -1, activeMs = -1;
};

// Polls the server until the start-up row is written and the window's activation has made its
// two reads (every statement of the program is a prepared one; this poller's are text queries).
StartTimes waitForStart(BareConnection& poll, Child& child, long long traceRows,
                        long long executions, SteadyClock::time_point started) {
    StartTimes t;
    while (secondsSince(started) < 15 && alive(child)) {
        if (t.rowMs < 0 && poll.integer("SELECT COUNT(*) FROM Traceop") > traceRows)
            t.rowMs = secondsSince(started) * 1000;
        if (t.activeMs < 0 && poll.globalStatus("Com_stmt_execute") >= executions + 3)
            t.activeMs = secondsSince(started) * 1000;
        if (t.rowMs >= 0 && t.activeMs >= 0) break;
        std::this_thread::sleep_for(std::chrono::microseconds(200));
    }
    return t;
}

struct Sample {
    double t = 0, cpu = 0, sched = 0, rss = 0;
    long long executions = 0;
};

Sample sample(BareConnection& poll, pid_t pid, SteadyClock::time_point started) {
    Sample s;
    s.t = secondsSince(started);
    s.cpu = processCpuSeconds(pid);
    s.sched = processSchedCpuSeconds(pid);
    s.rss = processRssMb(pid);
    s.executions = poll.globalStatus("Com_stmt_execute");
    return s;
}

// CPU per tick of a process that does no statements: the scheduler's count over `seconds` of
// real time after a settling second, divided by the ticks of that time.
double cpuPerTickOf(Child& child, int seconds, double ticksPerSecond) {
    std::this_thread::sleep_for(std::chrono::seconds(2));
    const double a = processSchedCpuSeconds(child.pid);
    const auto started = SteadyClock::now();
    std::this_thread::sleep_for(std::chrono::seconds(seconds));
    const double b = processSchedCpuSeconds(child.pid);
    const double elapsed = secondsSince(started);
    if (!alive(child) || a < 0 || b < 0) fail("the bare clock program ended or cannot be read");
    return (b - a) * 1e6 / (elapsed * ticksPerSecond);
}

// Two processes that tick once a second, measured over the same periods of real time, read at
// the same moments: a change of the machine's load meets both. CPU per tick of each in each
// period (the scheduler's count, after a settling second), and the ratio first/second.
struct SideBySide {
    std::vector<double> firstUs, secondUs, ratios;
};

// Keeps this process, and so the programs it starts, on one core while it lives: two ticking
// programs measured side by side then meet the same core's caches, frequency and neighbours.
// Left to the scheduler, each can sit on a different core for a whole run, and the ratio moved
// between 0.86 and 1.23 from run to run on an idle two-core machine (1.01 to 1.06 on one core).
class OneCore {
  public:
    OneCore() {
        if (sched_getaffinity(0, sizeof saved_, &saved_) != 0) return;
        int last = -1;
        for (int cpu = 0; cpu < CPU_SETSIZE; ++cpu)
            if (CPU_ISSET(cpu, &saved_)) last = cpu;
        cpu_set_t one;
        CPU_ZERO(&one);
        CPU_SET(last, &one);
        pinned_ = last >= 0 && sched_setaffinity(0, sizeof one, &one) == 0;
    }
    ~OneCore() {
        if (pinned_) sched_setaffinity(0, sizeof saved_, &saved_);
    }
    OneCore(const OneCore&) = delete;
    OneCore& operator=(const OneCore&) = delete;
    bool pinned() const { return pinned_; }

  private:
    cpu_set_t saved_{};
    bool pinned_ = false;
};

SideBySide sideBySide(Child& first, Child& second, int periodSeconds) {
    constexpr int kPeriods = 5;
    std::this_thread::sleep_for(std::chrono::seconds(2));
    SideBySide result;
    for (int k = 0; k < kPeriods; ++k) {
        const double a1 = processSchedCpuSeconds(first.pid);
        const double a2 = processSchedCpuSeconds(second.pid);
        const auto started = SteadyClock::now();
        std::this_thread::sleep_for(std::chrono::seconds(periodSeconds));
        const double b1 = processSchedCpuSeconds(first.pid);
        const double b2 = processSchedCpuSeconds(second.pid);
        const double elapsed = secondsSince(started);
        if (!alive(first) || !alive(second) || a1 < 0 || a2 < 0 || b1 < 0 || b2 < 0)
            fail("a ticking program ended or cannot be read");
        result.firstUs.push_back((b1 - a1) * 1e6 / elapsed);
        result.secondUs.push_back((b2 - a2) * 1e6 / elapsed);
        result.ratios.push_back(result.firstUs.back() / result.secondUs.back());
    }
    return result;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 5) {
        std::fprintf(stderr,
                     "usage: %s APP ENV_FILE WORK_DIR FAKETIME_LIB [IDLE_SECONDS] [STARTS] "
                     "[REAL_SECONDS]\n",
                     argv[0]);
        return 2;
    }
    const std::string app = argv[1];
    const int idleSeconds = argc > 5 ? std::stoi(argv[5]) : 75;
    const int starts = argc > 6 ? std::stoi(argv[6]) : 7;
    const int realSeconds = argc > 7 ? std::stoi(argv[7]) : 20;
    try {
        const ServerEnv env = ServerEnv::load(argv[2]);
        const fs::path work = argv[3];
        const std::string faketimeLib = argv[4];
        // The bare clock program beside this benchmark: Qt's QLabel clock and nothing else.
        const std::string bareClock =
            (fs::path(argv[0]).parent_path() / "wadrin_bench_label").string();
        // The service's own executable, beside the program.
        const std::string serviceProgram = (fs::path(app).parent_path() / "wadrin-rated").string();
        // The same without a window: a QCoreApplication with its one-second timer.
        const std::string coreClock =
            (fs::path(argv[0]).parent_path() / "wadrin_bench_core_clock").string();
        {
            BareConnection admin(env, "", true);
            admin.exec("DROP DATABASE IF EXISTS " + kDatabase + "; CREATE DATABASE " + kDatabase +
                       " CHARACTER SET latin1");
        }
        BareConnection db(env, kDatabase, true);
        {
            std::ifstream in(WADRIN_SCHEMA_FILE);
            std::string schema((std::istreambuf_iterator<char>(in)), {});
            db.exec(schema);
            generateHotel(db, HotelPlan{});
            // The real date is posted already, so a start inside the posting window posts nothing.
            db.exec(
                "INSERT INTO DailyRate (XDate, XTime) VALUES (CURDATE() - INTERVAL 1 DAY, "
                "'14:00:00'), (CURDATE(), '14:00:00'), (CURDATE() + INTERVAL 1 DAY, '14:00:00')");
        }
        const ProgramHome home(work, env);

        // Start-up, on the real clock. The first start pays for cold caches; it is shown apart.
        std::vector<double> rowTimes, shownTimes;
        double coldMs = -1;
        for (int i = 0; i < starts; ++i) {
            const long long rows = db.integer("SELECT COUNT(*) FROM Traceop");
            const long long executions = db.globalStatus("Com_stmt_execute");
            const auto started = SteadyClock::now();
            Child child = spawn(app, home, {});
            const StartTimes t = waitForStart(db, child, rows, executions, started);
            if (t.rowMs < 0)
                fail("the program wrote no start-up row; see " +
                     (home.temp / "program.log").string());
            const double ready = std::max(t.rowMs, t.activeMs);
            if (i == 0) {
                coldMs = ready;
            } else {
                rowTimes.push_back(t.rowMs);
                shownTimes.push_back(ready);
            }
            if (t.activeMs < 0) std::printf("# start %d: no activation reads seen\n", i + 1);

            if (i + 1 == starts && realSeconds > 0) {
                // The last start stays on for a while: idle ticks on the real clock, with the
                // scheduler's nanosecond CPU count (the /proc/PID/stat count moves in 10 ms steps).
                std::this_thread::sleep_for(std::chrono::seconds(2));
                const Sample a = sample(db, child.pid, started);
                std::this_thread::sleep_for(std::chrono::seconds(realSeconds));
                const Sample b = sample(db, child.pid, started);
                const double ticks = b.t - a.t;
                const double programUs = (b.sched - a.sched) * 1e6 / ticks;
                printFigure("idle_tick_cpu_us_real_clock", programUs, "us", 1);
                if (b.executions != a.executions)
                    std::printf(
                        "# the real-clock ticks included %lld statements (top of an hour)\n",
                        b.executions - a.executions);
                child.stop();
                Child bare = spawn(bareClock, home, {}, {"--serve-clock"});
                const double bareUs = cpuPerTickOf(bare, realSeconds, 1);
                printFigure("bare_clock_tick_cpu_us_real_clock", bareUs, "us", 1);
                printFigure("idle_tick_ratio_process_real_clock", programUs / bareUs, "x", 2);
                // Ended before the next pair is measured: its ticks (a window's, dearer than
                // either of theirs) would otherwise fall among theirs and cool their caches.
                bare.stop();

                // The service as its units start it (wadrin-rated --service), against a bare
                // QCoreApplication clock, both on the real clock, side by side.
                const long long serviceRows = db.integer("SELECT COUNT(*) FROM Traceop");
                const OneCore oneCore;
                if (!oneCore.pinned())
                    std::printf("# the two clocks could not be kept on one core\n");
                Child service = spawn(serviceProgram, home, {}, {"--service"});
                const auto serviceStarted = SteadyClock::now();
                while (db.integer("SELECT COUNT(*) FROM Traceop") == serviceRows &&
                       secondsSince(serviceStarted) < 15 && alive(service))
                    std::this_thread::sleep_for(std::chrono::milliseconds(10));
                if (!alive(service))
                    fail("the service ended; see " + (home.temp / "program.log").string());
                Child core = spawn(coreClock, home, {});
                const SideBySide serviceTicks =
                    sideBySide(service, core, std::max(4, realSeconds / 2));
                service.stop();
                core.stop();
                printFigure("service_tick_cpu_us_real_clock", median(serviceTicks.firstUs), "us",
                            1);
                printFigure("bare_core_clock_tick_cpu_us_real_clock", median(serviceTicks.secondUs),
                            "us", 1);
                printFigure("idle_tick_ratio_service", median(serviceTicks.ratios),
                            "x (target <= 1.2)", 2);
                std::printf("# service/bare core clock by period:");
                for (std::size_t k = 0; k < serviceTicks.ratios.size(); ++k)
                    std::printf(" %.0f/%.0f", serviceTicks.firstUs[k], serviceTicks.secondUs[k]);
                std::printf(" us a tick\n");
            }
            child.stop();
        }
        printFigure("startup_ms", median(shownTimes), "ms", 1);
        printFigure("startup_row_ms", median(rowTimes), "ms", 1);
        printFigure("startup_ms_max", *std::max_element(shownTimes.begin(), shownTimes.end()), "ms",
                    1);
        printFigure("startup_ms_cold", coldMs, "ms", 1);

        // Idle, on a clock that runs sixty times faster: a tick every 1/60 s of real time.
        const long long rows = db.integer("SELECT COUNT(*) FROM Traceop");
        const long long executions = db.globalStatus("Com_stmt_execute");
        const auto started = SteadyClock::now();
        Child child = spawn(app, home,
                            {"LD_PRELOAD=" + faketimeLib,
                             "FAKETIME=" + kFakeStart + " x" + std::to_string(kFakeSpeed)});
        const StartTimes t = waitForStart(db, child, rows, executions, started);
        if (t.rowMs < 0) fail("the program under libfaketime wrote no start-up row");
        std::vector<Sample> samples;
        while (secondsSince(started) < idleSeconds && alive(child)) {
            samples.push_back(sample(db, child.pid, started));
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
        }
        if (!alive(child)) fail("the program ended during the idle run");
        child.stop();

        // The quiet stretch: the longest run of samples without a statement, between the ticks
        // of the first minute of 08:00 and those of 09:00, which read the last-posting date.
        std::size_t bestA = 0, bestB = 0;
        for (std::size_t a = 0; a < samples.size();) {
            std::size_t b = a;
            while (b + 1 < samples.size() && samples[b + 1].executions == samples[a].executions)
                ++b;
            if (b - a > bestB - bestA) {
                bestA = a;
                bestB = b;
            }
            a = b + 1;
        }
        const Sample& qa = samples[bestA];
        const Sample& qb = samples[bestB];
        const double ticks = (qb.t - qa.t) * kFakeSpeed;
        printFigure("idle_ticks_measured", ticks, "ticks", 0);
        printFigure("idle_tick_cpu_us", (qb.cpu - qa.cpu) * 1e6 / ticks, "us", 1);
        const double programUs = (qb.sched - qa.sched) * 1e6 / ticks;
        printFigure("idle_tick_cpu_us_schedstat", programUs, "us", 1);

        // The ticks of the first minute of the hour after the quiet stretch: one statement each.
        if (bestB + 1 < samples.size()) {
            std::size_t end = bestB + 1;
            while (end + 1 < samples.size() &&
                   samples[end + 1].executions != samples[end].executions)
                ++end;
            const Sample& ha = samples[bestB];
            const Sample& hb = samples[end];
            const long long hourTicks = hb.executions - ha.executions;
            if (end + 1 < samples.size() && hourTicks > 0) {
                printFigure("idle_ticks_in_top_minute", double(hourTicks), "ticks (60 expected)",
                            0);
                const double quietPart =
                    ((hb.t - ha.t) * kFakeSpeed - hourTicks) * (qb.sched - qa.sched) / ticks;
                printFigure("top_minute_tick_cpu_us",
                            ((hb.sched - ha.sched) - quietPart) * 1e6 / hourTicks, "us", 1);
            }
        }
        // The bare clock program under the same faked clock, measured the same way: what
        // libfaketime and Qt cost per tick without the program.
        {
            Child bare = spawn(bareClock, home,
                               {"LD_PRELOAD=" + faketimeLib,
                                "FAKETIME=" + kFakeStart + " x" + std::to_string(kFakeSpeed)},
                               {"--serve-clock"});
            const double bareUs = cpuPerTickOf(bare, 20, kFakeSpeed);
            printFigure("bare_clock_tick_cpu_us", bareUs, "us", 1);
            printFigure("idle_tick_ratio_process", programUs / bareUs, "x", 2);
        }
        const Sample& last = samples.back();
        printFigure("idle_rss_start_mb", qa.rss, "MB", 1);
        printFigure("idle_rss_mb", last.rss, "MB", 1);
        printFigure("idle_rss_growth_mb", last.rss - qa.rss, "MB", 2);
        printFigure("idle_ticks_total", (last.t - t.rowMs / 1000) * kFakeSpeed, "ticks", 0);
        const double cpuTotal = last.cpu - samples.front().cpu;
        if (cpuTotal < 0) fail("CPU time of the program could not be read");
    } catch (const std::exception& e) {
        std::fprintf(stderr, "wadrin_bench_app: %s\n", e.what());
        return 1;
    }
    return 0;
}
