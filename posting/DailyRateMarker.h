#pragma once

#include "base/DateTime.h"

namespace wadrin {

class Session;

// The marker of a posted date: its DailyRate row, written in the transaction of the posting that
// charged the date. Every statement on the marker is here.
namespace daily_rate_marker {

// Whether DailyRate holds a row for the date, as a plain read: in a transaction, as its
// snapshot sees it.
bool exists(Session& session, DateTimeValue date);

// Whether the marker of the date is committed, settled: run in autocommit, the read waits for a
// transaction that is writing the marker to end, and on a cluster node it first waits until the
// node has applied what the cluster committed. Raises when the server cannot be asked.
bool committed(Session& session, DateTimeValue date, bool clusterNode);

// Writes the date's marker, stamped with the time of day.
void write(Session& session, DateTimeValue date, DateTimeValue timeOfDay);

}  // namespace daily_rate_marker

}  // namespace wadrin
