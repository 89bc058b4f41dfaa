#pragma once

#include "TestDatabase.h"
#include "posting/PostingSystem.h"

namespace wadrin::test {

// What a test reaches inside the posting objects, past the verbs the program uses: the session
// and its statement objects, the run, the trigger and the trace. The test that includes this links
// the posting library.
struct PostingInternals {
    static Session& session(PostingSystem& p) { return p.session_; }
    static Connection& connection(PostingSystem& p) { return p.session_.connection; }
    static PostingRun& run(PostingSystem& p) { return p.run_; }
    static DailyTrigger& trigger(PostingSystem& p) { return p.trigger_; }
    static OperationTrace& trace(PostingSystem& p) { return p.trace_; }
};

// Points the posting objects' connection at the scratch database, keeping its other settings.
inline void useDatabase(PostingSystem& posting, const ScratchDatabase& db) {
    db.configure(PostingInternals::connection(posting));
}

}  // namespace wadrin::test
