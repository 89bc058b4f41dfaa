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

}  // namespace wadrin
