/*
 * Builds the Prometheus text of PostingMetrics and writes it whole through MetricsFile.
 * PostingMetrics holds state fed by knowLastPostedDate, knowToday and count. text() renders that
 * state with the Exposition helper, which writes HELP and TYPE lines before each family and puts
 * the hotel label on every sample. The know* methods return whether anything changed, so a caller
 * can rewrite the file only then. MetricsFile::write logs only the changes between failing and
 * writing again, not each failed attempt.
 */
#include "app/systemlog/PostingMetrics.h"

#include <QSaveFile>
#include <cmath>

#include "app/systemlog/SystemLog.h"

namespace wadrin {

namespace {

constexpr qint64 kUnixEpochDay = 25569;  // 1970-01-01 as a date-time value

// Seconds since 1970 of the date at 00:00 UTC, as Prometheus keeps points in time.
qint64 unixSecondsOfDate(DateTimeValue date) {
    // floor drops the time of day. For example, 25570.75 gives (25570 - 25569) * 86400 = 86400,
    // which is 1970-01-02 00:00 UTC.
    return (static_cast<qint64>(std::floor(date)) - kUnixEpochDay) * 86400;
}

// Collects the exposition text in memory. The hotel label is escaped once, in the constructor, and
// reused by every sample.
class Exposition {
  public:
    explicit Exposition(const QString& hotel)
        : hotelLabel_(QStringLiteral("hotel=\"%1\"").arg(prometheusLabelValue(hotel))) {}

    // The three-argument arg() fills %1, %2 and %3 in a single pass. So the name is used twice,
    // the help text is %2 and the type is %3, and a percent sign inside the help text is not
    // substituted again.
    void family(const char* name, const char* type, const char* help) {
        text_ += QStringLiteral("# HELP %1 %2\n# TYPE %1 %3\n")
                     .arg(QLatin1String(name), QLatin1String(help), QLatin1String(type));
    }
    // Extra labels follow the hotel label after a comma. For example, sample("x", "4",
    // "kind=\"refused\"") writes x{hotel="H",kind="refused"} 4.
    void sample(const char* name, const QString& value, const QString& extraLabels = QString()) {
        text_ +=
            QStringLiteral("%1{%2%3} %4\n")
                .arg(QLatin1String(name), hotelLabel_,
                     extraLabels.isEmpty() ? QString() : QStringLiteral(",") + extraLabels, value);
    }
    QByteArray utf8() const { return text_.toUtf8(); }

  private:
    QString hotelLabel_;
    QString text_;
};

}  // namespace

// Uses exact equality on the date-time value. Returning false lets the caller skip rewriting the
// file.
bool PostingMetrics::knowLastPostedDate(DateTimeValue date) {
    if (date == lastPostedDate_) return false;
    lastPostedDate_ = date;
    return true;
}

// Reports no change only when both values match, so a new window end on the same day still counts
// as a change.
bool PostingMetrics::knowToday(DateTimeValue today, qint64 windowEndSeconds) {
    if (today == today_ && windowEndSeconds == windowEndSeconds_) return false;
    today_ = today;
    windowEndSeconds_ = windowEndSeconds;
    return true;
}

// Only Posted touches the last-posting fields. It also sets lastPostedDate_, so a later
// knowLastPostedDate with the same date returns false. Note counts nothing.
void PostingMetrics::count(PostingEvent kind, const PostingFigures& figures,
                           qint64 postedAtSeconds) {
    switch (kind) {
        case PostingEvent::Posted:
            ++posted_;
            lastPostedDate_ = figures.date;
            lastPostedAt_ = postedAtSeconds;
            lastPosting_ = figures;
            break;
        case PostingEvent::RolledBack:
            ++rolledBack_;
            break;
        case PostingEvent::Refused:
            ++refused_;
            break;
        case PostingEvent::Failed:
            ++failed_;
            break;
        case PostingEvent::OutcomeUnknown:
            ++outcomeUnknown_;
            break;
        case PostingEvent::Note:
            break;
    }
}

QByteArray PostingMetrics::text() const {
    Exposition out(hotel_);
    // today_ stays 0 until knowToday is called, so both today families are left out of the text
    // until then.
    if (today_ >= 1) {
        // The last posted date is never after today: it is today exactly when today is posted.
        out.family("wadrin_today_posted", "gauge",
                   "1 once the hotel's today (by the hotel's clock) is posted, 0 while it is not.");
        // Only whole days are compared. A last posted value of 45000.9 and a today of 45000.1 both
        // floor to 45000, which gives 1.
        out.sample("wadrin_today_posted", std::floor(lastPostedDate_) >= std::floor(today_)
                                              ? QStringLiteral("1")
                                              : QStringLiteral("0"));
        out.family("wadrin_posting_window_end_timestamp_seconds", "gauge",
                   "When the posting window of the hotel's today ends, in seconds since 1970.");
        out.sample("wadrin_posting_window_end_timestamp_seconds",
                   QString::number(windowEndSeconds_));
    }
    // An empty DailyRate reads as the date-time value 0: no date posted yet.
    if (lastPostedDate_ >= 1) {
        out.family("wadrin_last_posted_date_seconds", "gauge",
                   "The last posted date, at 00:00 UTC of that date, in seconds since 1970.");
        out.sample("wadrin_last_posted_date_seconds",
                   QString::number(unixSecondsOfDate(lastPostedDate_)));
    }
    // lastPostedAt_ is set only by a Posted event, so these families appear only after this
    // process has posted. Figures absent from that posting print as 0.
    if (lastPostedAt_) {
        out.family("wadrin_last_posting_timestamp_seconds", "gauge",
                   "When the last posting of this service committed, in seconds since 1970.");
        out.sample("wadrin_last_posting_timestamp_seconds", QString::number(*lastPostedAt_));
        out.family("wadrin_last_posting_rooms", "gauge",
                   "Rooms charged by the last posting of this service.");
        out.sample("wadrin_last_posting_rooms", QString::number(lastPosting_.rooms.value_or(0)));
        out.family("wadrin_last_posting_invoice_total", "gauge",
                   "Invoice total of the last posting of this service.");
        out.sample("wadrin_last_posting_invoice_total",
                   QString::number(lastPosting_.invoiceTotal.value_or(0), 'f', 3));
        out.family("wadrin_last_posting_duration_seconds", "gauge",
                   "How long the last posting of this service took.");
        out.sample("wadrin_last_posting_duration_seconds",
                   QString::number(lastPosting_.seconds.value_or(0), 'f', 3));
    }
    out.family("wadrin_postings_total", "counter", "Dates posted by this service since its start.");
    out.sample("wadrin_postings_total", QString::number(posted_));
    out.family("wadrin_posting_failures_total", "counter",
               "Postings of this service since its start that did not post, by kind.");
    // All four kinds are written on every call, even at zero, so each labelled series exists from
    // the first file onwards.
    const std::pair<const char*, long long> kinds[] = {{"rolled_back", rolledBack_},
                                                       {"refused", refused_},
                                                       {"failed", failed_},
                                                       {"outcome_unknown", outcomeUnknown_}};
    for (const auto& [kind, count] : kinds)
        out.sample("wadrin_posting_failures_total", QString::number(count),
                   QStringLiteral("kind=\"%1\"").arg(QLatin1String(kind)));
    return out.utf8();
}

// Escapes characters one at a time, so an added backslash is never escaped again. For example,
// a"b\c becomes a\"b\\c.
QString prometheusLabelValue(const QString& value) {
    QString out;
    out.reserve(value.size());
    for (const QChar c : value) {
        if (c == u'\\')
            out += QStringLiteral("\\\\");
        else if (c == u'"')
            out += QStringLiteral("\\\"");
        else if (c == u'\n')
            out += QStringLiteral("\\n");
        else
            out += c;
    }
    return out;
}

void MetricsFile::write(const PostingMetrics& metrics) {
    using system_log::Level;
    QSaveFile file(path_);
    // The collector runs as another user: the figures are no secret, whatever the umask.
    const bool written = file.open(QIODevice::WriteOnly) &&
                         file.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner |
                                             QFileDevice::ReadGroup | QFileDevice::ReadOther) &&
                         file.write(metrics.text()) >= 0 && file.commit();
    if (written) {
        // The recovery is written to the system log only, while the first failure below also goes
        // to standard error through record.
        if (failing_)
            system_log::write(Level::Info,
                              QStringLiteral("The metrics file %1 is written again").arg(path_));
        failing_ = false;
        return;
    }
    // Only the first failure after a success, or after the start, is logged.
    if (failing_) return;
    failing_ = true;
    system_log::record(Level::Error,
                       QStringLiteral("The metrics file %1 cannot be written: %2; the postings go "
                                      "on without it")
                           .arg(path_, file.errorString()));
}

}  // namespace wadrin
