#pragma once

#include <QString>

#include "base/DateTime.h"
#include "posting/ChargeRecorder.h"

namespace wadrin {

// Where the postings are recorded outside the database and the screen; the program keeps the
// record in the system log. Lines never carry the password.
class PostingRecord {
  public:
    enum class Level { Info, Warning, Error };

    virtual ~PostingRecord() = default;
    virtual void write(Level level, const QString& line) = 0;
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
