#pragma once

#include <QString>

#include "posting/PostingRecord.h"

namespace wadrin::system_log {

// The identifier of every line in the system log (syslog(3)) and of every record in the journal.
inline constexpr char kIdentifier[] = "WadrinRate";

enum class Level { Info, Warning, Error };

// What a record is about: the program's start, or a posting's event. Each kind but a note has a
// fixed MESSAGE_ID in the journal (messageId()), so that journalctl and monitoring find every
// record of the kind.
enum class Event { Note, Start, Posted, RolledBack, Refused, Failed, OutcomeUnknown };

// The journal's MESSAGE_ID of the kind, 32 hexadecimal digits; empty for a note.
const char* messageId(Event event);

// Opens the system log under kIdentifier, with the process id. Safe to call more than once.
void open();

// The hotel whose records these are, on a machine that posts several: in the journal the field
// WADRIN_HOTEL, in syslog each line starts with "[<hotel>] ". Empty (the default) for none.
void setHotel(const QString& name);

// Whether the records go to the journal with their fields: when standard error is itself the
// journal (systemd names it in JOURNAL_STREAM), as under the units. Elsewhere (a desk started from
// a terminal, a machine without a journal) they go to syslog(3), and record() writes standard
// error too.
bool toJournal();

// One record to the system log only. In the journal: MESSAGE, PRIORITY, MESSAGE_ID, WADRIN_HOTEL
// and the posting's figures (WADRIN_DATE, WADRIN_ROOMS, WADRIN_INVOICE_TOTAL, WADRIN_SECONDS).
void write(Level level, const QString& message, Event event = Event::Note,
           const PostingFigures& figures = {});

// One record to the system log and to standard error ("WadrinRate: " before it), except where
// standard error is the journal: there each record is in the journal once.
void record(Level level, const QString& message, Event event = Event::Note,
            const PostingFigures& figures = {});

// The record of the postings in the system log; with alsoStandardError each line goes to
// standard error too, as record() writes it.
class PostingLog final : public PostingRecord {
  public:
    explicit PostingLog(bool alsoStandardError) : alsoStandardError_(alsoStandardError) {}
    void write(PostingRecord::Level level, const QString& line) override;
    void event(PostingRecord::Level level, const QString& line, PostingEvent kind,
               const PostingFigures& figures) override;

  private:
    bool alsoStandardError_;
};

}  // namespace wadrin::system_log
