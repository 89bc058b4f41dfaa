/*
 * Reads the CPU time and memory of the calling process or of another Linux process, and prints
 * benchmark figures. ownCpuSeconds uses getrusage, while the functions for other processes parse
 * /proc and return -1 when their file cannot be read. Each print function writes one aligned line
 * and flushes, so a reader on a pipe sees every figure at once.
 */
#include "Measure.h"

#include <dirent.h>
#include <sys/resource.h>
#include <unistd.h>

#include <fstream>
#include <sstream>
#include <vector>

namespace wadrin::bench {

// User plus system time of the whole calling process, in seconds.
double ownCpuSeconds() {
    rusage u{};
    getrusage(RUSAGE_SELF, &u);
    return u.ru_utime.tv_sec + u.ru_utime.tv_usec / 1e6 + u.ru_stime.tv_sec +
           u.ru_stime.tv_usec / 1e6;
}

double processCpuSeconds(int pid) {
    std::ifstream in("/proc/" + std::to_string(pid) + "/stat");
    std::string text;
    if (!in || !std::getline(in, text)) return -1;
    // The command name may hold blanks; the fields after it start behind its closing parenthesis.
    const auto close = text.rfind(')');
    if (close == std::string::npos) return -1;
    // The stream starts at field 3, the state, which is why i counts from 3. Fields 14 and 15 are
    // utime and stime in clock ticks: 250 ticks at 100 per second give 2.5 s.
    std::istringstream fields(text.substr(close + 2));
    std::string field;
    unsigned long long utime = 0, stime = 0;
    for (int i = 3; i <= 15 && fields >> field; ++i) {
        if (i == 14) utime = std::stoull(field);
        if (i == 15) stime = std::stoull(field);
    }
    return static_cast<double>(utime + stime) / static_cast<double>(sysconf(_SC_CLK_TCK));
}

// Sums the first schedstat number of each thread, its time on the CPU in nanoseconds; a thread
// that ends before it is read adds nothing.
double processSchedCpuSeconds(int pid) {
    const std::string dir = "/proc/" + std::to_string(pid) + "/task";
    DIR* d = opendir(dir.c_str());
    if (!d) return -1;
    unsigned long long total = 0;
    while (dirent* e = readdir(d)) {
        if (e->d_name[0] == '.') continue;
        std::ifstream in(dir + "/" + e->d_name + "/schedstat");
        unsigned long long ns = 0;
        if (in >> ns) total += ns;
    }
    closedir(d);
    return static_cast<double>(total) / 1e9;
}

// VmRSS is given in kB; dividing by 1024 gives MiB. The result is -1 when the line is missing.
double processRssMb(int pid) {
    std::ifstream in("/proc/" + std::to_string(pid) + "/status");
    std::string line;
    while (std::getline(in, line)) {
        if (line.rfind("VmRSS:", 0) == 0) {
            std::istringstream s(line.substr(6));
            double kb = 0;
            s >> kb;
            return kb / 1024.0;
        }
    }
    return -1;
}

void printFigure(const std::string& name, double value, const std::string& unit, int decimals) {
    // Name padded to 34 columns, value right-aligned in 12 with the given number of decimals.
    std::printf("%-34s %12.*f %s\n", name.c_str(), decimals, value, unit.c_str());
    std::fflush(stdout);
}

void printText(const std::string& name, const std::string& value, const std::string& unit) {
    std::printf("%-34s %12s %s\n", name.c_str(), value.c_str(), unit.c_str());
    std::fflush(stdout);
}

}  // namespace wadrin::bench
