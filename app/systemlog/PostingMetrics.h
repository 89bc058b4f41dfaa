#pragma once

#include <QByteArray>
#include <QString>
#include <optional>
#include <utility>

#include "posting/PostingRecord.h"

namespace wadrin {

// The postings' figures for a metrics system, in the Prometheus text format that
// node_exporter's textfile collector reads: whether the hotel's today is posted and when its
// posting window ends, the last posted date and when it was posted, its rooms, invoice total and
// seconds, and the postings and failures by kind since the start, each labelled with the hotel.
// Figures not known yet (nothing posted since the start) are left out.
class PostingMetrics {
  public:
    explicit PostingMetrics(QString hotel) : hotel_(std::move(hotel)) {}

    // The last posted date as the database holds it, read at start and again later: whoever
    // posted it. Whether it changed the figures.
    bool knowLastPostedDate(DateTimeValue date);
    // The hotel's today and the end of its posting window (seconds since 1970), by the hotel's
    // clock: today counts as posted once the last posted date is today. Whether it changed the
    // figures (a new day).
    bool knowToday(DateTimeValue today, qint64 windowEndSeconds);
    // A posting's event; postedAtSeconds: when it happened, in seconds since 1970 (UTC).
    void count(PostingEvent kind, const PostingFigures& figures, qint64 postedAtSeconds);

    // The whole file.
    QByteArray text() const;

  private:
    QString hotel_;
    DateTimeValue today_ = 0;
    qint64 windowEndSeconds_ = 0;
    DateTimeValue lastPostedDate_ = 0;
    std::optional<qint64> lastPostedAt_;
    PostingFigures lastPosting_;
    long long posted_ = 0;
    long long rolledBack_ = 0;
    long long refused_ = 0;
    long long failed_ = 0;
    long long outcomeUnknown_ = 0;
};

// A label value as the text format writes it: backslash, double quote and line feed escaped.
QString prometheusLabelValue(const QString& value);

// Writes the metrics to their file whole or not at all: into a temporary file of the same
// folder, then renamed over the file, so that a collector never reads half a file. A file that
// cannot be written is said once in the system log (and again only after it was written in
// between); the posting never depends on it.
class MetricsFile {
  public:
    explicit MetricsFile(QString path) : path_(std::move(path)) {}
    const QString& path() const { return path_; }
    void write(const PostingMetrics& metrics);

  private:
    QString path_;
    bool failing_ = false;
};

}  // namespace wadrin
