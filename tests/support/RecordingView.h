#pragma once

#include <QString>
#include <QStringList>
#include <functional>

#include "posting/PostingView.h"

namespace wadrin::test {

// A posting view that keeps what the logic showed and logs every call in order.
class RecordingView final : public PostingView {
  public:
    bool timerEnabled = true;
    bool posting = false;
    bool busy = false;
    bool closeButtonEnabled = false;
    QString clock;
    QString lastPostingDate;
    int pendingEventRounds = 0;
    QStringList log;
    // Runs where the window would handle its waiting events: inside the posting run's pause.
    std::function<void()> duringPause;

    void setTimerEnabled(bool enabled) override {
        timerEnabled = enabled;
        log << QStringLiteral("timer:%1").arg(enabled);
    }
    void setPostingColour(bool p) override {
        posting = p;
        log << QStringLiteral("colour:%1").arg(p);
    }
    void setBusyCursor(bool b) override {
        busy = b;
        log << QStringLiteral("cursor:%1").arg(b);
    }
    void enableCloseButton() override {
        closeButtonEnabled = true;
        log << QStringLiteral("closeButton");
    }
    void showClock(const QString& text) override { clock = text; }
    void showLastPostingDate(DateTimeValue, const QString& text) override {
        lastPostingDate = text;
        log << QStringLiteral("label3:") + text;
    }
    void processPendingEvents() override {
        ++pendingEventRounds;
        if (duringPause) duringPause();
    }
};

}  // namespace wadrin::test
