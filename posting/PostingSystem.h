#pragma once

#include "db/Session.h"
#include "posting/ChargeRecorder.h"
#include "posting/DailyTrigger.h"
#include "posting/PostingRun.h"
#include "posting/RoomRates.h"
#include "trace/OperationTrace.h"

namespace wadrin {

class Clock;
class PostingView;

// The session and every posting object, wired together. The window holds one with itself as the
// view; a run without a window holds one with a view that shows nothing.
class PostingSystem {
  public:
    PostingSystem(const Clock& clock, PostingView& view);
    PostingSystem(const PostingSystem&) = delete;
    PostingSystem& operator=(const PostingSystem&) = delete;

    Session& session() { return session_; }
    OperationTrace& trace() { return trace_; }
    RoomRates& rates() { return rates_; }
    ChargeRecorder& charges() { return charges_; }
    PostingRun& run() { return run_; }
    DailyTrigger& trigger() { return trigger_; }

  private:
    Session session_;
    OperationTrace trace_;
    RoomRates rates_;
    ChargeRecorder charges_;
    PostingRun run_;
    DailyTrigger trigger_;
};

}  // namespace wadrin
