/*
 * Wires one session to the trace, charge recorder, posting run, date posting and daily trigger,
 * and forwards its public calls to them. All the posting objects share the session, the clock and
 * view_. Because view_ forwards to a replaceable target, the window can be set or dropped without
 * rebuilding any of them.
 */
#include "posting/PostingSystem.h"

#include <QCoreApplication>

#include "base/Clock.h"
#include "posting/DailyRateMarker.h"

namespace wadrin {

// Members are built in their declaration order, with session_ and view_ before the objects that
// take them. Each later object gets references only to members already built, so reordering the
// declarations would hand out references to members not yet constructed.
PostingSystem::PostingSystem(const Clock& clock)
    : clock_(clock),
      trace_(session_, clock),
      charges_(session_, clock, trace_),
      run_(session_, clock, trace_, charges_, view_),
      posting_(session_, clock, trace_, run_),
      trigger_(session_, clock, posting_, view_) {}

// Builds everything through the other constructor first, then points the forwarding view at the
// given view.
PostingSystem::PostingSystem(const Clock& clock, PostingView& view) : PostingSystem(clock) {
    setView(&view);
}

void PostingSystem::connect(const ConnectionSettings& settings) {
    // The settings are taken before opening, so open uses them.
    configure(settings);
    connect();
}

void PostingSystem::setAnswerHook(std::function<void()> hook) {
    session_.connection.setAnswerHook(std::move(hook));
}

void PostingSystem::traceStartUp() {
    trace_.recordStep(trace_text::kStartUpAction, trace_text::kStartUpDetail, trace_text::kNoRoom);
}

DateTimeValue PostingSystem::lastPostingDate() {
    return readLastPostingDate(session_, clock_.date());
}

bool PostingSystem::isPosted(DateTimeValue date) {
    return daily_rate_marker::exists(session_, date);
}

std::vector<DateTimeValue> PostingSystem::markerTimes(DateTimeValue date) {
    return readMarkerTimes(session_, date);
}

ServerFacts PostingSystem::serverFacts() {
    return readServerFacts(session_);
}

std::vector<TableRight> PostingSystem::tableRights() {
    return probeTableRights(session_);
}

void PostingSystem::ViewInUse::setTimerEnabled(bool enabled) {
    if (target) target->setTimerEnabled(enabled);
}

void PostingSystem::ViewInUse::setPostingColour(bool posting) {
    if (target) target->setPostingColour(posting);
}

void PostingSystem::ViewInUse::setBusyCursor(bool busy) {
    if (target) target->setBusyCursor(busy);
}

void PostingSystem::ViewInUse::enableCloseButton() {
    if (target) target->enableCloseButton();
}

void PostingSystem::ViewInUse::showClock(const QString& text) {
    if (target) target->showClock(text);
}

void PostingSystem::ViewInUse::showLastPostingDate(DateTimeValue date, const QString& text) {
    if (target) target->showLastPostingDate(date, text);
}

void PostingSystem::ViewInUse::processPendingEvents() {
    // Without a view, waiting Qt events are still handled here, so the posting run's Delay keeps
    // the application's events served.
    if (target)
        target->processPendingEvents();
    else
        QCoreApplication::processEvents();
}

}  // namespace wadrin
