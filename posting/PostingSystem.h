#pragma once

#include "db/Session.h"
#include "posting/ChargeRecorder.h"
#include "posting/DailyTrigger.h"
#include "posting/DatePosting.h"
#include "posting/PostingRun.h"
#include "posting/PostingView.h"
#include "trace/OperationTrace.h"

namespace wadrin {

class Clock;

// The session and every posting object, wired together; it owns the posting of a date. The
// program's entry point holds one; the window, the service or a command shows its work by setting
// itself as the view.
class PostingSystem {
  public:
    explicit PostingSystem(const Clock& clock);
    PostingSystem(const Clock& clock, PostingView& view);
    PostingSystem(const PostingSystem&) = delete;
    PostingSystem& operator=(const PostingSystem&) = delete;

    // The view the posting objects show their work in from now on; with none they show nothing
    // and the posting run's pause still handles the waiting events.
    void setView(PostingView* view) { view_.target = view; }

    Session& session() { return session_; }
    // The hotel's clock that the posting objects read.
    const Clock& clock() const { return clock_; }
    OperationTrace& trace() { return trace_; }
    ChargeRecorder& charges() { return charges_; }
    PostingRun& run() { return run_; }
    DailyTrigger& trigger() { return trigger_; }

    // The posting of one date under the guard and in one transaction, which the trigger's tick
    // uses too (DatePosting).
    PostingOutcome postDate(DateTimeValue date) { return posting_.postDate(date); }
    // What the database of the current connection offers; see DatePosting::inspectDatabase.
    const PostingDatabase& inspectDatabase() { return posting_.inspectDatabase(); }
    // What the last inspection found, without asking the server.
    const PostingDatabase& inspectedDatabase() const { return posting_.inspectedDatabase(); }
    // Whether a posting stopped now would be rolled back whole, as the last inspection found.
    bool canRollBack() const { return posting_.inspectedDatabase().canRollBack(); }
    // Where every posting, retry, rollback and refusal is also recorded; none by default.
    void setRecord(PostingRecord* record) { posting_.setRecord(record); }

  private:
    // What the posting objects hold as their view: it passes everything on to the view set.
    class ViewInUse final : public PostingView {
      public:
        void setTimerEnabled(bool enabled) override;
        void setPostingColour(bool posting) override;
        void setBusyCursor(bool busy) override;
        void enableCloseButton() override;
        void showClock(const QString& text) override;
        void showLastPostingDate(DateTimeValue date, const QString& text) override;
        void processPendingEvents() override;

        PostingView* target = nullptr;
    };

    const Clock& clock_;
    ViewInUse view_;
    Session session_;
    OperationTrace trace_;
    ChargeRecorder charges_;
    PostingRun run_;
    DatePosting posting_;
    DailyTrigger trigger_;
};

}  // namespace wadrin
