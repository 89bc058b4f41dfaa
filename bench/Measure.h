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

// The protocol's floor on this server and connection: the mean time of one prepared single-row
// SELECT by key, and of one prepared autocommit INSERT into a table shaped like the ledger.
struct Floors {
    double selectUs = 0;
    double insertUs = 0;
    double selectClientCpuUs = 0;  // this process's CPU per statement in the floor loops
    double insertClientCpuUs = 0;
    double serverCpuUs = 0;  // the server's CPU per statement over both loops
};

// Measured on a new bare connection to the given database, which holds the hotel tables with
// Price rows for rooms firstRoom..lastRoom. Creates the table floor_insert there. In one
// transaction, both loops run inside it and the insert figure includes its commit; otherwise
// every statement commits by itself.
Floors measureFloors(const ServerEnv& env, const std::string& database, int firstRoom, int lastRoom,
                     int selects, int inserts, bool inOneTransaction = false);

}  // namespace wadrin::bench
