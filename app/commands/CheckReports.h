#pragma once

#include <QString>
#include <vector>

#include "app/commands/ReadCommand.h"
#include "base/DateTime.h"
#include "posting/PostingCheck.h"

namespace wadrin {

struct ConnectionSettings;

// The reports of --check, built from what was read and judged; they read and write nothing.

// The report of one date: the summary line with its figures, the date's facts as a heading, a
// row for each room and a line for each problem. Its status is the findings' worst.
ReadResult dateReport(const ConnectionSettings& database, const PostingFacts& facts,
                      const PostingFindings& findings);

// A date of a range with what was found about it.
struct JudgedDate {
    PostingFacts facts;
    PostingFindings findings;
};

// The report of a range of dates: the summary line names the dates that need a look, a row for
// each date (a table instead has a line for each date with its problems under it). Its status is
// the worst of the dates'.
ReadResult rangeReport(const ConnectionSettings& database, DateTimeValue first, DateTimeValue last,
                       const std::vector<JudgedDate>& dates, ReportFormat format);

// The problem as one line of the report; a problem about a room names it first.
QString problemText(const PostingProblem& problem);

}  // namespace wadrin
