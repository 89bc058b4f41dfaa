/*
 * Runs one posting of a date. It reads the inputs slice by slice, plans each slice's charges in
 * memory with the previous slice's plan at hand, and writes them through the ChargeRecorder. It
 * then records a summary trace row and calls the caller's commit. The view is put in its posting
 * state at the start and restored on every exit; an exception is passed on only after the restore.
 * Delay keeps window events handled while the run waits.
 */
#include "posting/PostingRun.h"

#include <algorithm>
#include <chrono>
#include <thread>

#include "base/Clock.h"
#include "base/Regional.h"
#include "db/Session.h"
#include "posting/ChargePlan.h"
#include "posting/ChargeRecorder.h"
#include "posting/LastPostingDate.h"
#include "posting/PostingInputs.h"
#include "posting/PostingView.h"
#include "trace/OperationTrace.h"

namespace wadrin {

PostingRun::PostingRun(Session& session, const Clock& clock, OperationTrace& trace,
                       ChargeRecorder& charges, PostingView& view)
    : session_(session), clock_(clock), trace_(trace), charges_(charges), view_(view) {}

void PostingRun::chargeRooms(DateTimeValue currentDate, const std::function<void()>& commit) {
    // The tally starts from zero on each run, so chargeTally afterwards reflects what this run
    // wrote.
    charges_.resetTally();
    trace_.setComputerName(computerNetName());
    // The timer is stopped first, so the trigger's ticks do not arrive while this run handles
    // events in Delay.
    view_.setTimerEnabled(false);
    view_.setPostingColour(true);

    const QString postingDate = RegionalSettings::system().shortDate(currentDate);
    try {
        PostingInputsReader reader(session_.inputReader);
        const std::vector<RoomRange> slices = reader.slices(roomsPerSlice_);
        Delay(20);
        view_.setBusyCursor(true);

        int residentRows = 0;
        ChargePlan before;
        for (const RoomRange& slice : slices) {
            view_.setPostingColour(true);
            // The third argument tells the reader whether earlier slices found resident rows; it
            // is false for the first slice.
            const PostingInputs inputs = reader.read(currentDate, slice, residentRows > 0);
            // The previous slice's plan is passed in, and it is empty for the first slice.
            ChargePlan plan = planCharges(inputs, {clock_.time(), postingDate}, &before);
            charges_.write(plan, currentDate);
            residentRows += plan.residentRows;
            // Once written, the plan is moved into before rather than copied, so at most two
            // slices' plans are held at a time.
            before = std::move(plan);
        }

        // The summary carries the resident rows of all slices added together.
        trace_.recordStep(trace_text::kSummaryAction, postingDate, QString::number(residentRows));
        // An empty commit function is skipped, so a caller that commits by other means can pass
        // none.
        if (commit) commit();
    } catch (...) {
        // Keep the clock, the hourly refresh and the later dates going.
        view_.setTimerEnabled(true);
        view_.setBusyCursor(false);
        view_.setPostingColour(false);
        throw;
    }

    view_.setTimerEnabled(true);
    view_.enableCloseButton();
    view_.setBusyCursor(false);
    view_.setPostingColour(false);
    // This is read only after the commit, so the label can show the date this run just posted.
    const DateTimeValue lastPosted = readLastPostingDate(session_, clock_.date());
    view_.showLastPostingDate(lastPosted, RegionalSettings::system().shortDate(lastPosted));
}

void PostingRun::Delay(int Num) {
    using std::chrono::steady_clock;
    const auto start = steady_clock::now();
    // With Num 20, the loop sleeps about twenty times for at most 1 ms each and handles events
    // after each sleep. A zero or negative Num skips the loop and leaves only the one round of
    // events above.
    const auto length = std::chrono::milliseconds(Num);
    view_.processPendingEvents();
    // Between its rounds of events the pause sleeps rather than spins: a group of services
    // posting at the same 14:00:00 would otherwise spend a core on their pauses alone.
    for (auto waited = steady_clock::now() - start; waited < length;
         waited = steady_clock::now() - start) {
        std::this_thread::sleep_for(
            std::min<steady_clock::duration>(length - waited, std::chrono::milliseconds(1)));
        view_.processPendingEvents();
    }
}

// The tally belongs to the ChargeRecorder; this only exposes it.
const ChargeTally& PostingRun::chargeTally() const {
    return charges_.tally();
}

}  // namespace wadrin
