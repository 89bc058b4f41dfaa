#include "posting/LastPostingDate.h"

#include "db/Session.h"

namespace wadrin {

DateTimeValue readLastPostingDate(Session& session) {
    Statement& q = session.MyQuery2;
    q.Close();
    q.ClearSQL();
    q.AddSQL(QStringLiteral("Select Max(XDate) as XDate From Dailyrate"));
    q.Open();
    return q.FieldByName(QStringLiteral("XDate")).asDateTime();
}

HotelInfo readHotelInfo(Session& session) {
    Statement& q = session.MyQuery2;
    q.Close();
    q.ClearSQL();
    q.AddSQL(QStringLiteral("Select * From Info"));
    q.Open();
    HotelInfo info;
    info.pc1 = q.FieldByName(QStringLiteral("PC1")).asString();
    info.pc2 = q.FieldByName(QStringLiteral("PC2")).asString();
    info.pc3 = q.FieldByName(QStringLiteral("PC3")).asString();
    info.topHeader = q.FieldByName(QStringLiteral("TopHeader")).asString();
    return info;
}

}  // namespace wadrin
