#pragma once

#include <QCoreApplication>

#include "posting/PostingView.h"

namespace wadrin {

// The posting objects without a window, for the headless commands and the benchmarks: nothing
// to show; events are still handled in the posting run's pause.
class NoWindow final : public PostingView {
  public:
    void setTimerEnabled(bool) override {}
    void setPostingColour(bool) override {}
    void setBusyCursor(bool) override {}
    void enableCloseButton() override {}
    void showClock(const QString&) override {}
    void showLastPostingDate(DateTimeValue, const QString&) override {}
    void processPendingEvents() override { QCoreApplication::processEvents(); }
};

}  // namespace wadrin
