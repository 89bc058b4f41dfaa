#pragma once

#include <functional>

#include "base/DateTime.h"

namespace wadrin {

class ChargeRecorder;
struct ChargeTally;
class OperationTrace;
class PostingView;
class RoomRates;
class Session;

// Charges the rent of one date to every room that holds resident guests.
class PostingRun {
  public:
    PostingRun(Session& session, OperationTrace& trace, RoomRates& rates, ChargeRecorder& charges,
               PostingView& view);

    // Posts ToDaySystemDate. After the summary row it runs the caller's commit, and only then
    // shows the completed run (close button, last-posting date). Whatever happens, the timer runs
    // again and the window's colour and cursors are restored; an error, the commit's included, is
    // passed on after that.
    void Posting_AutomaticRate(DateTimeValue ToDaySystemDate,
                               const std::function<void()>& commit = {});
    // The earliest entry time over all of the room's TenantD rows; 0 when there is none.
    DateTimeValue Get_Last_XTIME_From_TenantD(int A);
    // A pause of Num milliseconds in which window events are handled at least once.
    void Delay(int Num);
    // What the last run charged, for the record of a posting.
    const ChargeTally& chargeTally() const;

  private:
    Session& session_;
    OperationTrace& trace_;
    RoomRates& rates_;
    ChargeRecorder& charges_;
    PostingView& view_;
};

}  // namespace wadrin
