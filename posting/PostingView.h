#pragma once

#include <QString>

#include "base/DateTime.h"

namespace wadrin {

// What the posting logic changes in the window. The window implements it; tests record it.
class PostingView {
  public:
    virtual ~PostingView() = default;

    // The one-second timer that drives the daily trigger.
    virtual void setTimerEnabled(bool enabled) = 0;
    // Green while a posting run works, the system button-face colour otherwise.
    virtual void setPostingColour(bool posting) = 0;
    // The hourglass cursor on the window and its close button.
    virtual void setBusyCursor(bool busy) = 0;
    // Enables the close button (after the first completed run).
    virtual void enableCloseButton() = 0;
    // The clock label (clockLabel).
    virtual void showClock(const QString& text) = 0;
    // The last-posting date label (lastPostingLabel): the date as read from the database (0 where
    // nothing was ever posted), and as the regional settings write it.
    virtual void showLastPostingDate(DateTimeValue date, const QString& text) = 0;
    // Handles the window events that are waiting, once.
    virtual void processPendingEvents() = 0;
};

}  // namespace wadrin
