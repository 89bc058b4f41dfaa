#pragma once

#include <QString>
#include <optional>

#include "base/DateTime.h"
#include "posting/ChargeRecorder.h"

namespace wadrin {

// What a record of a posting is about, for a reader that sorts records by kind (the journal's
// MESSAGE_ID): a posting that committed, one rolled back, refused, failed without a rollback, or
// lost during its commit with its outcome unknown; a note for everything else.
enum class PostingEvent { Note, Posted, RolledBack, Refused, Failed, OutcomeUnknown };

// The figures of a posting that a record carries beside its line; those not known are left out.
struct PostingFigures {
    DateTimeValue date = 0;  // 0: none
    std::optional<int> rooms;
    std::optional<double> invoiceTotal;
    std::optional<double> seconds;

    // The figures of a record that names only the date.
    static PostingFigures ofDate(DateTimeValue date) {
        PostingFigures figures;
        figures.date = date;
        return figures;
    }
};

// Where the postings are recorded outside the database and the screen; the program keeps the
// record in the system log. Lines never carry the password.
class PostingRecord {
  public:
    enum class Level { Info, Warning, Error };

    virtual ~PostingRecord() = default;
    virtual void write(Level level, const QString& line) = 0;
    // A record of a kind, with its figures; a record that keeps lines only writes the line.
    virtual void event(Level level, const QString& line, PostingEvent, const PostingFigures&) {
        write(level, line);
    }
};

// The lines of the record. Dates are written as 2023-03-14, amounts with three decimals.
namespace record_text {
QString posted(DateTimeValue date, const ChargeTally& tally, double seconds);
QString rolledBack(DateTimeValue date, const QString& error);
// On tables that cannot roll back: the rows written before the error stay.
QString failedWithoutRollback(DateTimeValue date, const QString& error);
QString postedElsewhere(DateTimeValue date);
// An error after the server confirmed the commit: the date is posted.
QString failedAfterCommit(DateTimeValue date, const QString& error);
// The connection was lost during the commit, and the marker read afterwards shows it committed.
QString committedDespiteLoss(DateTimeValue date);
// The connection was lost during the commit, and the marker could not be read afterwards.
QString outcomeUnknown(DateTimeValue date, const QString& error, const QString& settlingError);
QString retrying(DateTimeValue date, int attempt);
QString refused(DateTimeValue date, const QString& reason);
}  // namespace record_text

}  // namespace wadrin
