#pragma once

#include <QString>

#include "db/DateTime.h"
#include "posting/DatePosting.h"

namespace wadrin {

class Clock;
class OperationTrace;
class PostingRun;
class PostingView;
class Session;

// Runs once a second: keeps the clock and the current date, refreshes the last-posting date in
// the first minute of each hour, and posts the date inside the posting window 14:00:00 to
// 14:05:00 until it is posted. A posting that fails leaves the date unposted, so a later tick
// inside the window posts it again from the start; a date whose window passes unposted stays so.
class DailyTrigger {
  public:
    DailyTrigger(Session& session, const Clock& clock, OperationTrace& trace, PostingRun& run,
                 PostingView& view);

    void Timer1Timer();

    // The posting of one date under the guard and in one transaction, which the tick uses.
    DatePosting& posting() { return posting_; }

    // The current date, set on every tick; the date that the posting run charges.
    DateTimeValue ToDaySystemDate = 0;

  private:
    void noteDatabase(const PostingDatabase& database);

    Session& session_;
    const Clock& clock_;
    PostingView& view_;
    DatePosting posting_;
    bool inspectedAtStart_ = false;
    bool warnedCannotRollBack_ = false;
    QString pendingWarning_;
};

}  // namespace wadrin
