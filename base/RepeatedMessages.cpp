#include "base/RepeatedMessages.h"

namespace wadrin {

RepeatedMessages::Verdict RepeatedMessages::shouldSay(const QString& text, TimePoint now) {
    forgetQuietTexts(now);
    const auto found = said_.find(text);
    if (found == said_.end()) {
        said_.insert(text, Said{now, 0});
        return Verdict{true, 0};
    }
    if (now - found->at < kQuietSpan) {
        ++found->heldBack;
        return Verdict{false, 0};
    }
    const Verdict verdict{true, found->heldBack};
    *found = Said{now, 0};
    return verdict;
}

void RepeatedMessages::saidUntil(const QString& text, TimePoint now) {
    const auto found = said_.find(text);
    if (found == said_.end())
        said_.insert(text, Said{now, 0});
    else if (found->at < now)
        found->at = now;
}

QList<std::pair<QString, int>> RepeatedMessages::takeHeldBack(TimePoint now) {
    QList<std::pair<QString, int>> taken;
    // Asked every second: with nothing said, nothing is looked through (or copied).
    if (said_.isEmpty()) return taken;
    for (auto it = said_.begin(); it != said_.end();) {
        if (it->heldBack > 0 && now - it->at >= kQuietSpan) {
            taken.append({it.key(), it->heldBack});
            it = said_.erase(it);
        } else {
            ++it;
        }
    }
    return taken;
}

// Memory stays bounded by the texts of the last minute: a text said over a minute ago with
// nothing held back since is said again on its next occurrence whether it is kept or not.
void RepeatedMessages::forgetQuietTexts(TimePoint now) {
    for (auto it = said_.begin(); it != said_.end();) {
        if (it->heldBack == 0 && now - it->at >= kQuietSpan)
            it = said_.erase(it);
        else
            ++it;
    }
}

}  // namespace wadrin
