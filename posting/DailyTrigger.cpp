#include "posting/DailyTrigger.h"

#include <algorithm>
#include <cstdio>

#include "base/Clock.h"
#include "base/Error.h"
#include "base/Regional.h"
#include "db/Session.h"
#include "posting/DailyRateMarker.h"
#include "posting/LastPostingDate.h"
#include "posting/PostingView.h"

namespace wadrin {

namespace {

constexpr long long kWindowOpens = posting_window::kOpensMs;
constexpr long long kWindowCloses = posting_window::kClosesMs;
constexpr long long kMillisecondsPerSecond = 1000;
constexpr long long kMillisecondsPerMinute = 60 * 1000;
constexpr long long kMinutesPerHour = 60;
constexpr long long kMillisecondsPerHour = kMinutesPerHour * kMillisecondsPerMinute;

// The first whole multiple of `step` after `ms`.
long long nextMultiple(long long ms, long long step) {
    return (ms / step + 1) * step;
}

}  // namespace

DateTimeValue nextTickDue(DateTimeValue now, bool todayPosted) {
    const long long ms = datetime::millisecondsOfDay(datetime::timePart(now));
    const long long nextHour = nextMultiple(ms, kMillisecondsPerHour);
    long long due = nextHour;
    if (ms < kWindowOpens)
        due = std::min(nextHour, kWindowOpens);
    else if (ms <= kWindowCloses)
        // Until the date is posted every second of the window may post it (a failed attempt is
        // tried again); once it is, the next work is the window's end.
        due = todayPosted ? std::min(nextHour, kWindowCloses + kMillisecondsPerSecond)
                          : nextMultiple(ms, kMillisecondsPerSecond);
    else if (!todayPosted)
        due = nextMultiple(ms, kMillisecondsPerMinute);
    // Midnight is the start of an hour: the next day's due moments follow from there.
    return datetime::datePart(now) + static_cast<double>(due) / datetime::kMillisecondsPerDay;
}

DailyTrigger::DailyTrigger(Session& session, const Clock& clock, DatePosting& posting,
                           PostingView& view)
    : session_(session), clock_(clock), view_(view), posting_(posting) {}

void DailyTrigger::tick() {
    const RegionalSettings& regional = RegionalSettings::system();
    // The clock is read once a tick: the date, the clock shown and the window all belong to the
    // same moment, also at midnight, and an idle tick costs one reading.
    const DateTimeValue now = clock_.now();
    const DateTimeValue timeOfDay = datetime::timePart(now);

    // In the first minute of each hour the last-posting date is read again, so a posting made
    // by another workstation shows here too.
    const long long minute =
        datetime::millisecondsOfDay(timeOfDay) / kMillisecondsPerMinute % kMinutesPerHour;
    if (minute == 0) {
        const DateTimeValue lastPosted = readLastPostingDate(session_, datetime::datePart(now));
        view_.showLastPostingDate(lastPosted, regional.shortDate(lastPosted));
        if (lastPosted == datetime::datePart(now)) postedDate_ = lastPosted;
    }

    currentDate = datetime::datePart(now);
    view_.showClock(regional.longTime(timeOfDay));

    // Once, on the first tick after start-up that finds the connection open: what the database
    // offers the posting, so that tables that cannot roll back are reported before any posting.
    if (!inspectedAtStart_ && session_.connection.isOpen()) {
        inspectedAtStart_ = true;
        noteDatabase(posting_.inspectDatabase());
    }

    if (posting_window::contains(timeOfDay)) postToday();

    if (!pendingWarning_.isEmpty()) {
        const QString warning = pendingWarning_;
        pendingWarning_.clear();
        throw Error(warning);
    }

    if (posting_window::isOver(timeOfDay)) noticeMissedDay(minute == 0);
}

// Posts the current date inside the window and settles what the outcome says of it.
void DailyTrigger::postToday() {
    const RegionalSettings& regional = RegionalSettings::system();
    const PostingOutcome outcome = posting_.postDate(currentDate);
    noteDatabase(posting_.inspectedDatabase());
    switch (outcome) {
        case PostingOutcome::Posted:
        case PostingOutcome::AlreadyPosted:
            postedDate_ = currentDate;
            break;
        case PostingOutcome::OtherWorkstationPosting:
            break;
        case PostingOutcome::PostedElsewhere: {
            postedDate_ = currentDate;
            const QByteArray note =
                posting_text::postedElsewhereNote(regional.shortDate(currentDate)).toLocal8Bit();
            std::fprintf(stderr, "%s\n", note.constData());
            std::fflush(stderr);
            break;
        }
        case PostingOutcome::Refused:
            throw Error(posting_text::refusalMessage(posting_.inspectedDatabase()));
        case PostingOutcome::OutcomeUnknown:
            // A later tick reads the marker again and posts the date only if it is absent.
            throw Error(posting_text::outcomeUnknownMessage(regional.shortDate(currentDate),
                                                            datetime::isoDate(currentDate)));
    }
}

// After the window, once a day: a date that has no marker then stays unposted unless someone
// posts it by hand, so the error box and the record say so. One marker test a day; a test that
// fails (the server out of reach) is tried again in the first minute of a later hour, when the
// tick reads the database anyway.
void DailyTrigger::noticeMissedDay(bool firstMinuteOfHour) {
    const DateTimeValue today = currentDate;
    if (missedDayTested_ == today) return;
    if (missedDayTestFailed_ == today && !firstMinuteOfHour) return;
    missedDayTestFailed_ = today;
    const bool posted = daily_rate_marker::exists(session_, today);
    missedDayTested_ = today;
    if (posted) postedDate_ = today;
    if (!posted)
        throw Error(posting_text::missedDayNotice(RegionalSettings::system().shortDate(today)));
}

// The warning about tables that cannot roll back is given once, at the end of a tick, so that it
// never keeps a posting from starting.
void DailyTrigger::noteDatabase(const PostingDatabase& database) {
    if (warnedCannotRollBack_ || database.canRollBack()) return;
    warnedCannotRollBack_ = true;
    pendingWarning_ = posting_text::cannotRollBackWarning(database.nonTransactionalTables);
}

namespace posting_text {

QString missedDayNotice(const QString& date) {
    return QStringLiteral(
               "Today's rent (%1) was not posted, and its posting window (%2) has passed. "
               "WadrinRate --post-missed posts it now.")
        .arg(date, posting_window::spanText());
}

}  // namespace posting_text

}  // namespace wadrin
