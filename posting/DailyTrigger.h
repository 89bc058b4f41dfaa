#pragma once

#include "db/DateTime.h"

namespace wadrin {

class Clock;
class OperationTrace;
class PostingRun;
class PostingView;
class Session;

// Runs once a second: keeps the clock and the current date, refreshes the last-posting date in
// the first minute of each hour, and starts the posting run once per date inside the posting
// window 14:00:00 to 14:05:00.
class DailyTrigger {
  public:
    DailyTrigger(Session& session, const Clock& clock, OperationTrace& trace, PostingRun& run,
                 PostingView& view);

    void Timer1Timer();
    bool IS_Exist_In_DailyRate(DateTimeValue A);
    void Register_In_DailyRate(DateTimeValue RateDate);

    // The current date, set on every tick; the date that the posting run charges.
    DateTimeValue ToDaySystemDate = 0;

  private:
    Session& session_;
    const Clock& clock_;
    OperationTrace& trace_;
    PostingRun& run_;
    PostingView& view_;
};

}  // namespace wadrin
