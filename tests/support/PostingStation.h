#pragma once

#include "FakeClock.h"
#include "RecordingView.h"
#include "TestDatabase.h"
#include "posting/PostingSystem.h"
#include "support/PostingInternals.h"

namespace wadrin::test {

// One workstation inside the test program: its own connection, clock, window and posting logic.
// The test that includes this links the posting library.
struct PostingStation {
    explicit PostingStation(const ScratchDatabase& db) { db.configure(session.connection); }
    explicit PostingStation(const ConnectionSettings& settings) {
        session.connection.configure(settings);
    }

    FixedClock clock;
    RecordingView view;
    PostingSystem posting{clock, view};
    Session& session = test::PostingInternals::session(posting);
    DailyTrigger& trigger = test::PostingInternals::trigger(posting);
};

}  // namespace wadrin::test
