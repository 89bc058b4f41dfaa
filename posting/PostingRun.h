#pragma once

#include <functional>

#include "base/DateTime.h"
#include "posting/PostingInputs.h"

namespace wadrin {

class ChargeRecorder;
struct ChargeTally;
class Clock;
class OperationTrace;
class PostingView;
class Session;

// Charges the rent of one date to every room that holds resident guests: reads the rules' inputs
// for all rooms at once (PostingInputsReader), plans the rows in memory (planCharges) and writes
// them table by table (ChargeRecorder). A very large hotel is posted in slices of rooms, one
// after the other in the same transaction, so that its memory stays in bounds.
class PostingRun {
  public:
    PostingRun(Session& session, const Clock& clock, OperationTrace& trace, ChargeRecorder& charges,
               PostingView& view);

    // Posts currentDate. After the summary row it runs the caller's commit, and only then
    // shows the completed run (close button, last-posting date). Whatever happens, the timer runs
    // again and the window's colour and cursors are restored; an error, the commit's included, is
    // passed on after that.
    void chargeRooms(DateTimeValue currentDate, const std::function<void()>& commit = {});
    // A pause of Num milliseconds in which window events are handled at least once, and then
    // about every millisecond (it sleeps in between).
    void Delay(int Num);
    // What the last run charged, for the record of a posting.
    const ChargeTally& chargeTally() const;

    // The priced rooms beyond which a posting is read and written in slices of this many rooms.
    void setRoomsPerSlice(int rooms) { roomsPerSlice_ = rooms; }

  private:
    Session& session_;
    const Clock& clock_;
    OperationTrace& trace_;
    ChargeRecorder& charges_;
    PostingView& view_;
    int roomsPerSlice_ = kRoomsPerSlice;
};

}  // namespace wadrin
