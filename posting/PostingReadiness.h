#pragma once

#include <QString>
#include <vector>

#include "base/DateTime.h"

namespace wadrin {

class Session;

// What the server says about itself, on the open connection.
struct ServerFacts {
    QString version;
    QString account;  // the account the server took this connection for (CURRENT_USER())
    int lowerCaseTableNames = 0;
    DateTimeValue now = 0;     // the server's NOW(), to the millisecond
    DateTimeValue nowUtc = 0;  // the server's UTC_TIMESTAMP(), to the millisecond

    // Table names resolve without regard to letter case, as the statements need.
    bool namesIgnoreCase() const { return lowerCaseTableNames != 0; }
};

ServerFacts readServerFacts(Session& session);

// One right that the poster needs on one table, with the columns it names.
struct TableRight {
    QString table;
    QString right;  // "SELECT" or "INSERT"
    QString error;  // the server's answer when the right or a column is missing; empty when fine

    bool granted() const { return error.isEmpty(); }
};

// Tries every right that the poster needs, with the columns it reads and writes, without writing
// anything: reads ask for no rows, and inserts are only explained, never run.
std::vector<TableRight> probeTableRights(Session& session);

// A DailyRate row: the date it marks as posted and the time of day it was written.
struct Marker {
    DateTimeValue date = 0;
    DateTimeValue time = 0;
};

// The DailyRate rows of the dates from first through last, by date, earliest first.
std::vector<Marker> readMarkers(Session& session, DateTimeValue first, DateTimeValue last);

// The XTime of each DailyRate row of the date, earliest first; empty when the date is unposted.
std::vector<DateTimeValue> readMarkerTimes(Session& session, DateTimeValue date);

}  // namespace wadrin
