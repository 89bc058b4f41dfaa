/*
 * Wording helpers for reports: counts of rooms, lists of clock times, notes for each room cut from
 * the findings, and the date, posted and posted_at summary fields of a date.
 */
#include "app/commands/ReportWords.h"

#include "app/commands/CommandOutput.h"

namespace wadrin::report_words {

QString rooms(std::size_t count) {
    // 1 gives "1 room"; 0 and every other count take the plural.
    return count == 1 ? QStringLiteral("1 room") : QStringLiteral("%1 rooms").arg(count);
}

QString clockTimes(const std::vector<DateTimeValue>& times) {
    QStringList texts;
    for (DateTimeValue t : times) texts << command_output::clockTime(t);
    return texts.join(QStringLiteral(", "));
}

QStringList notesAbout(int room, const std::vector<ReportFinding>& findings) {
    QStringList notes;
    for (const ReportFinding& f : findings)
        if (f.room == room) notes << f.text.mid(f.text.indexOf(QStringLiteral(": ")) + 2);
    return notes;
}

std::vector<ReportField> postedFields(DateTimeValue date,
                                      const std::vector<DateTimeValue>& markerTimes) {
    const bool posted = !markerTimes.empty();
    // posted_at is the first marker time, or an absent value (null in JSON) when nothing is
    // posted.
    return {{QStringLiteral("date"), ReportValue::date(date)},
            {QStringLiteral("posted"), ReportValue::flag(posted)},
            {QStringLiteral("posted_at"),
             posted ? ReportValue::time(markerTimes.front()) : ReportValue()}};
}

}  // namespace wadrin::report_words
