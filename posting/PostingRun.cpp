#include "posting/PostingRun.h"

#include <algorithm>
#include <chrono>

#include "base/Regional.h"
#include "db/Errors.h"
#include "db/Session.h"
#include "posting/ChargeRecorder.h"
#include "posting/LastPostingDate.h"
#include "posting/NightRules.h"
#include "posting/PostingView.h"
#include "posting/ResidentList.h"
#include "posting/RoomRates.h"
#include "trace/OperationTrace.h"

namespace wadrin {

PostingRun::PostingRun(Session& session, OperationTrace& trace, RoomRates& rates,
                       ChargeRecorder& charges, PostingView& view)
    : session_(session), trace_(trace), rates_(rates), charges_(charges), view_(view) {}

void PostingRun::Posting_AutomaticRate(DateTimeValue ToDaySystemDate,
                                       const std::function<void()>& commit) {
    charges_.resetTally();
    trace_.setComputerName(GetComputerNetName());
    view_.setTimerEnabled(false);
    view_.setPostingColour(true);

    const QString postingDate = RegionalSettings::system().shortDate(ToDaySystemDate);
    try {
        ResidentList residents(session_.MyQuery1);
        Delay(20);

        for (; !residents.atEnd(); residents.next()) {
            view_.setBusyCursor(true);
            view_.setPostingColour(true);
            const ResidentRoom* r = residents.firstRowOfRoom();
            if (!r) continue;
            const DateTimeValue earliestEntry = Get_Last_XTIME_From_TenantD(r->room);
            if (rules::isRentDue(r->entryDate, ToDaySystemDate, earliestEntry)) {
                const double price = rates_.Get_Room_Price(r->roomText, r->occupancy);
                charges_.Register_Room_Rate(r->agencyId, toInt32(r->roomText), r->pf, r->occupancy,
                                            r->masterAccount, price, ToDaySystemDate);
            }
            trace_.Register_Step_in_Trace_File(trace_text::kRoomAction,
                                               QStringLiteral("For ") + postingDate, r->roomText);
        }

        trace_.Register_Step_in_Trace_File(trace_text::kSummaryAction, postingDate,
                                           QString::number(residents.rowCount()));
        if (commit) commit();
    } catch (...) {
        // Keep the clock, the hourly refresh and the later dates going.
        view_.setTimerEnabled(true);
        view_.setBusyCursor(false);
        view_.setPostingColour(false);
        throw;
    }

    view_.setTimerEnabled(true);
    view_.enableCloseButton();
    view_.setBusyCursor(false);
    view_.setPostingColour(false);
    view_.showLastPostingDate(RegionalSettings::system().shortDate(readLastPostingDate(session_)));
}

DateTimeValue PostingRun::Get_Last_XTIME_From_TenantD(int A) {
    Statement& q = session_.MyQuery55;
    q.reset({u"SELECT min(ETime) as MinTime", u"FROM TenantD", u"WHERE ROOMNo=:XX1"});
    q.param("XX1").setInteger(A);
    return q.firstField("MinTime").asDateTime();
}

void PostingRun::Delay(int Num) {
    using std::chrono::steady_clock;
    const auto start = steady_clock::now();
    const auto length = std::chrono::milliseconds(Num);
    do {
        view_.processPendingEvents();
    } while (steady_clock::now() - start < length);
}

const ChargeTally& PostingRun::chargeTally() const {
    return charges_.tally();
}

}  // namespace wadrin
