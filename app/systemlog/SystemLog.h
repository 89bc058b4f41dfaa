#pragma once

#include <QString>

#include "posting/PostingRecord.h"

namespace wadrin::system_log {

// The identifier of every line in the system log (syslog(3); the journal reads it on systemd
// machines).
inline constexpr char kIdentifier[] = "WadrinRate";

enum class Level { Info, Warning, Error };

// Opens the system log under kIdentifier, with the process id. Safe to call more than once.
void open();

// The hotel whose records these are, on a machine that posts several: each line then starts with
// "[<hotel>] ". Empty (the default) for none.
void setHotel(const QString& name);

// One line to the system log only.
void write(Level level, const QString& message);

// One line to the system log and to standard error ("WadrinRate: " before it).
void record(Level level, const QString& message);

// The record of the postings in the system log; with alsoStandardError each line goes to
// standard error too, as record() writes it.
class PostingLog final : public PostingRecord {
  public:
    explicit PostingLog(bool alsoStandardError) : alsoStandardError_(alsoStandardError) {}
    void write(PostingRecord::Level level, const QString& line) override;

  private:
    bool alsoStandardError_;
};

}  // namespace wadrin::system_log
