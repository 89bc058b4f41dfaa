#pragma once

#include <chrono>
#include <functional>

#include "db/Session.h"
#include "posting/ChargeRecorder.h"
#include "posting/DailyTrigger.h"
#include "posting/DatePosting.h"
#include "posting/LastPostingDate.h"
#include "posting/PostingReadiness.h"
#include "posting/PostingRun.h"
#include "posting/PostingView.h"
#include "trace/OperationTrace.h"

namespace wadrin {

class Clock;
namespace test {
struct PostingInternals;
}

// The connection and every posting object, wired together, behind what the window, the service
// and the commands do with them: connect, tick, post a date, read what is posted. The program's
// entry point holds one; whoever shows its work sets itself as the view.
class PostingSystem {
  public:
    explicit PostingSystem(const Clock& clock);
    PostingSystem(const Clock& clock, PostingView& view);
    PostingSystem(const PostingSystem&) = delete;
    PostingSystem& operator=(const PostingSystem&) = delete;

    // The view the posting objects show their work in from now on; with none they show nothing
    // and the posting run's pause still handles the waiting events.
    void setView(PostingView* view) { view_.target = view; }
    // Where every posting, retry, rollback and refusal is also recorded; none by default.
    void setRecord(PostingRecord* record) { posting_.setRecord(record); }
    // The hotel's clock that the posting objects read.
    const Clock& clock() const { return clock_; }

    // The settings the connection opens with. Taking new ones leaves an open connection as it is;
    // a statement that finds the connection closed opens it with them.
    const ConnectionSettings& connectionSettings() const { return session_.connection.settings(); }
    void configure(const ConnectionSettings& settings) { session_.connection.configure(settings); }
    // Opens the connection; raises DatabaseError when the server cannot be reached or refuses.
    void connect() { session_.connection.open(); }
    void connect(const ConnectionSettings& settings);
    void disconnect() { session_.connection.close(); }
    // How the open connection is protected.
    const TlsState& connectionTls() const { return session_.connection.tlsState(); }
    // The longest wait for one answer of the server, and what runs on every answer (none when
    // empty): the service's watchdog.
    void setWaitLimit(std::chrono::seconds limit) { session_.connection.setWaitLimit(limit); }
    void setAnswerHook(std::function<void()> hook);

    // Writes the trace row that says the program started.
    void traceStartUp();

    // The daily trigger's work of one tick: the clock shown, and inside the posting window the
    // date posted until it is.
    void tick() { trigger_.tick(); }
    // Whether a tick found the date posted, by its own posting or another's.
    bool knowsPosted(DateTimeValue date) const { return trigger_.knowsPosted(date); }
    // The posting of one date under the guard and in one transaction, as a tick posts it.
    PostingOutcome postDate(DateTimeValue date) { return posting_.postDate(date); }
    // What the database of the current connection offers; see DatePosting::inspectDatabase.
    const PostingDatabase& inspectDatabase() { return posting_.inspectDatabase(); }
    // What the last inspection found, without asking the server.
    const PostingDatabase& inspectedDatabase() const { return posting_.inspectedDatabase(); }
    // Whether a posting stopped now would be rolled back whole, as the last inspection found.
    bool canRollBack() const { return posting_.inspectedDatabase().canRollBack(); }

    // The last posted date that is not after the clock's today.
    DateTimeValue lastPostingDate();
    // Whether the date has its posting marker, whoever posted it.
    bool isPosted(DateTimeValue date);
    // When the date's marker rows were written, earliest first; none for an unposted date.
    std::vector<DateTimeValue> markerTimes(DateTimeValue date);
    // What the server says of itself and the rights the posting needs on the hotel's tables.
    ServerFacts serverFacts();
    std::vector<TableRight> tableRights();
    // The hotel's names and workstations, from the first row of Info.
    HotelInfo hotelInfo() { return readHotelInfo(session_); }
    // Closes the statement object that writes the ledger lines, as the window's close button does.
    void closeLedgerWriter() { session_.ledgerWriter.close(); }

  private:
    // Tests reach the posting objects through tests/support/PostingInternals.h.
    friend struct test::PostingInternals;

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
