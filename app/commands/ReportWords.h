#pragma once

#include <QString>
#include <QStringList>
#include <vector>

#include "app/commands/ReportOutput.h"
#include "base/DateTime.h"

namespace wadrin::report_words {

// "1 room", "3 rooms".
QString rooms(std::size_t count);

// The times of day, "09:30:00, 09:30:04".
QString clockTimes(const std::vector<DateTimeValue>& times);

// The findings about the room as notes for its row, each without the "room 101: " it starts with.
QStringList notesAbout(int room, const std::vector<ReportFinding>& findings);

// The summary fields of a date and its DailyRate rows: date, posted, posted_at (the first).
std::vector<ReportField> postedFields(DateTimeValue date,
                                      const std::vector<DateTimeValue>& markerTimes);

}  // namespace wadrin::report_words
