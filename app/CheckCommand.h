#pragma once

#include <QString>

#include "base/DateTime.h"

namespace wadrin {

struct PostingFacts;
struct PostingFindings;
struct PostingProblem;

// Exit codes of --check.
inline constexpr int kCheckConsistent = 0;
inline constexpr int kCheckProblem = 1;
inline constexpr int kCheckCouldNot = 2;

// --check: reports the posting of the date, read-only, with the settings file at the path.
int runCheck(DateTimeValue date, const QString& settingsPath);

// The problem as one line of the report; a problem about a room names it first.
QString problemText(const PostingProblem& problem);

}  // namespace wadrin
