#pragma once

#include <chrono>
#include <cstdio>
#include <string>

#include "BareClient.h"

namespace wadrin::bench {

using SteadyClock = std::chrono::steady_clock;

inline double secondsSince(SteadyClock::time_point start) {
    return std::chrono::duration<double>(SteadyClock::now() - start).count();
}

// CPU time (user + system) of this process, in seconds.
double ownCpuSeconds();
// CPU time (user + system) of another process from /proc/PID/stat, in seconds; -1 when unreadable.
double processCpuSeconds(int pid);
// CPU time of all threads of a process from /proc/PID/task/*/schedstat (nanosecond resolution),
// in seconds; -1 when unreadable.
double processSchedCpuSeconds(int pid);
// Resident set size of a process from /proc/PID/status, in MB; -1 when unreadable.
double processRssMb(int pid);

// One line of the benchmark's table: name, value, unit.
void printFigure(const std::string& name, double value, const std::string& unit, int decimals = 1);
void printText(const std::string& name, const std::string& value, const std::string& unit = "-");

}  // namespace wadrin::bench
