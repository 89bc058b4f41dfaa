/*
 * Reads two things from the hotel database on the session's shared lookups statement: the latest
 * DailyRate date not after today, and the hotel's name and computers from Info. Each read resets
 * that statement.
 */
#include "posting/LastPostingDate.h"

#include "db/Session.h"

namespace wadrin {

DateTimeValue readLastPostingDate(Session& session, DateTimeValue today) {
    Statement& q = session.lookups;
    q.reset(u"reading the last posted date",
            {u"Select Max(XDate) as XDate From Dailyrate Where XDate <= :Today"});
    // Only the date part of today is bound, so a time of day in the argument does not change the
    // comparison.
    q.param("Today").setDate(datetime::datePart(today));
    q.open();
    return q.field("XDate").asDateTime();
}

HotelInfo readHotelInfo(Session& session) {
    Statement& q = session.lookups;
    q.reset(u"reading the hotel's information", {u"Select * From Info"});
    q.open();
    HotelInfo info;
    info.pc1 = q.field("PC1").asString();
    info.pc2 = q.field("PC2").asString();
    info.pc3 = q.field("PC3").asString();
    info.topHeader = q.field("TopHeader").asString();
    return info;
}

}  // namespace wadrin
