/*
 * Builds the one-line texts that record each outcome of posting a date, from the date, the charge
 * tally, error texts and counts. Each function only formats and returns a QString; the caller
 * passes the line on to a PostingRecord.
 */
#include "posting/PostingRecord.h"

namespace wadrin::record_text {

using datetime::isoDate;

namespace {

// Always three fixed decimals, so 1234.5 is written 1234.500 and 2 as 2.000.
QString amount(double value) {
    return QString::number(value, 'f', 3);
}

}  // namespace

// Each arg call fills the lowest marker still left. The date takes %1, the room count %2, the two
// amounts %3 and %4 in one call, and the seconds %5 with one decimal, so 12.46 s is written 12.5.
QString posted(DateTimeValue date, const ChargeTally& tally, double seconds) {
    return QStringLiteral("posted %1: %2 rooms charged, invoice total %3, ledger total %4, in %5 s")
        .arg(isoDate(date))
        .arg(tally.roomsCharged)
        .arg(amount(tally.invoiceTotal), amount(tally.ledgerTotal))
        .arg(seconds, 0, 'f', 1);
}

QString rolledBack(DateTimeValue date, const QString& error) {
    // The date and the error are filled in one call, which replaces both markers in a single pass,
    // so a percent sign inside the error text is not taken for a marker.
    return QStringLiteral("posting of %1 rolled back, nothing of it was written: %2")
        .arg(isoDate(date), error);
}

QString failedWithoutRollback(DateTimeValue date, const QString& error) {
    return QStringLiteral(
               "posting of %1 failed midway on tables that cannot roll back; the rows written "
               "before the error stay: %2")
        .arg(isoDate(date), error);
}

QString postedElsewhere(DateTimeValue date) {
    return QStringLiteral(
               "another workstation posted %1 at the same moment; this one rolled back and "
               "posted nothing")
        .arg(isoDate(date));
}

QString failedAfterCommit(DateTimeValue date, const QString& error) {
    return QStringLiteral(
               "posting of %1 committed; an error after the commit changes nothing of "
               "it: %2")
        .arg(isoDate(date), error);
}

QString committedDespiteLoss(DateTimeValue date) {
    return QStringLiteral(
               "the connection was lost during the commit of the posting of %1; its marker is "
               "committed: the date is posted")
        .arg(isoDate(date));
}

// %1 appears twice, and the one call fills both with the date, so the command named at the end
// carries the same date as the line.
QString outcomeUnknown(DateTimeValue date, const QString& error, const QString& settlingError) {
    return QStringLiteral(
               "outcome of the posting of %1 unknown: the connection was lost during its commit "
               "(%2) and the marker could not be read afterwards (%3); run WadrinRate --check %1")
        .arg(isoDate(date), error, settlingError);
}

// The attempt number fills %2 in a second call, after the date has taken %1.
QString retrying(DateTimeValue date, int attempt) {
    return QStringLiteral("posting %1 again, attempt %2, after a rollback")
        .arg(isoDate(date))
        .arg(attempt);
}

QString refused(DateTimeValue date, const QString& reason) {
    return QStringLiteral("posting of %1 refused: %2").arg(isoDate(date), reason);
}

}  // namespace wadrin::record_text
