#pragma once

#include <QString>

#include "base/DateTime.h"
#include "posting/DatePosting.h"
#include "posting/PostingWindow.h"

namespace wadrin {

class Clock;
class PostingView;
class Session;

// The next moment after `now` (the hotel's local date and time) at which a poster that sleeps in
// between, instead of ticking every second, has work: the start of each hour (the last-posting
// date is read again), the opening of the window, every second inside it until the date is
// posted, the end of the window (the status names the next window, and a date still unposted is
// reported), and after the window each minute until the date is posted (its marker is read again,
// so a date posted elsewhere shows within a minute). `todayPosted` says whether now's date is
// known to be posted.
DateTimeValue nextTickDue(DateTimeValue now, bool todayPosted);

// Runs once a second: keeps the clock and the current date, refreshes the last-posting date in
// the first minute of each hour, and posts the date inside the posting window until it is posted. A
// posting that fails leaves the date unposted, so a later tick inside the window posts it again
// from the start; a date whose window passes unposted stays so, and after the window the trigger
// says so once a day.
class DailyTrigger {
  public:
    // posting: the posting of one date under the guard and in one transaction, which the tick
    // uses.
    DailyTrigger(Session& session, const Clock& clock, DatePosting& posting, PostingView& view);

    void tick();

    // Whether a tick found the date posted: by its own posting or another's.
    bool knowsPosted(DateTimeValue date) const { return postedDate_ >= date; }

    // The current date, set on every tick; the date that the posting run charges.
    DateTimeValue currentDate = 0;

  private:
    void postToday();
    void noteDatabase(const PostingDatabase& database);
    void noticeMissedDay(bool firstMinuteOfHour);

    Session& session_;
    const Clock& clock_;
    PostingView& view_;
    DatePosting& posting_;
    bool inspectedAtStart_ = false;
    bool warnedCannotRollBack_ = false;
    QString pendingWarning_;
    DateTimeValue missedDayTested_ = 0;      // the date whose marker was tested after its window
    DateTimeValue postedDate_ = 0;           // the latest date known to be posted
    DateTimeValue missedDayTestFailed_ = 0;  // the date whose test has not succeeded yet
};

namespace posting_text {
// The notice after the window when the date has no marker.
QString missedDayNotice(const QString& date);
}  // namespace posting_text

}  // namespace wadrin
