#pragma once

#include <QHash>
#include <QList>
#include <QString>
#include <chrono>
#include <utility>

namespace wadrin {

// Decides whether a message is said again: a text is said at most once a minute, and every
// occurrence is counted, so that a failure repeated on every second neither floods the log nor
// takes the keyboard, and still shows how often it happened. Times come from a monotonic clock
// passed in.
class RepeatedMessages {
  public:
    using TimePoint = std::chrono::steady_clock::time_point;
    static constexpr std::chrono::minutes kQuietSpan{1};

    struct Verdict {
        bool say = false;
        // When said: the occurrences held back since the text was said before.
        int heldBack = 0;
        explicit operator bool() const { return say; }
    };

    // Counts one occurrence of the text. Said when it was not said within the last minute
    // (always on its first occurrence); it then counts as said at now.
    Verdict shouldSay(const QString& text, TimePoint now);

    // The text counts as said until now without an occurrence counted: a box that shows it was
    // open until now, and the quiet minute starts when it closes.
    void saidUntil(const QString& text, TimePoint now);

    // Texts whose minute has passed with occurrences held back since they were last said, with
    // those counts; they are forgotten. For a caller that reports the rest of a burst that ended.
    // Other texts are forgotten a minute after they were said; one with occurrences held back is
    // kept until it is said again or taken here.
    QList<std::pair<QString, int>> takeHeldBack(TimePoint now);

  private:
    struct Said {
        TimePoint at;
        int heldBack = 0;
    };
    void forgetQuietTexts(TimePoint now);

    QHash<QString, Said> said_;
};

}  // namespace wadrin
