#include "posting/DailyRateMarker.h"

#include "db/Session.h"

namespace wadrin::daily_rate_marker {

namespace {

// On a cluster node a read sees only what the node has applied; with the wait on, the node
// first applies every commit the cluster made before the read.
class ClusterWideReads {
  public:
    ClusterWideReads(Statement& q, bool clusterNode) : q_(q), on_(clusterNode) {
        if (!on_) return;
        q_.reset(u"reading the cluster's wait for its writes",
                 {u"SELECT @@SESSION.wsrep_sync_wait AS SyncWait"});
        saved_ = q_.firstField("SyncWait").asInteger();
        set(1);
    }
    ~ClusterWideReads() {
        try {
            if (on_) set(saved_);
        } catch (...) {
            // A session lost meanwhile ends with its setting; the next one starts without it.
        }
    }
    ClusterWideReads(const ClusterWideReads&) = delete;
    ClusterWideReads& operator=(const ClusterWideReads&) = delete;

  private:
    void set(int value) {
        q_.reset(u"setting the cluster's wait for its writes",
                 {u"SET SESSION wsrep_sync_wait = :W"});
        q_.param("W").setInteger(value);
        q_.exec();
    }

    Statement& q_;
    bool on_;
    int saved_ = 0;
};

}  // namespace

bool exists(Session& session, DateTimeValue date) {
    Statement& q = session.lookups;
    q.reset(u"reading the date's posting marker",
            {u"SELECT XDATE", u"FROM DailyRate", u"WHERE XDATE= :D1"});
    q.param("D1").setDate(date);
    return q.anyRow();
}

bool committed(Session& session, DateTimeValue date, bool clusterNode) {
    Statement& q = session.lookups;
    const ClusterWideReads clusterWide(q, clusterNode);
    // A locking read waits for the row locks of a transaction that wrote the marker, so it
    // answers only once that transaction has committed or rolled back.
    q.reset(u"reading the date's committed posting marker",
            {u"SELECT XDate FROM DailyRate WHERE XDate = :D1 LOCK IN SHARE MODE"});
    q.param("D1").setDate(date);
    return q.anyRow();
}

void write(Session& session, DateTimeValue date, DateTimeValue timeOfDay) {
    Statement& q = session.rowWriter;
    q.reset(u"writing the date's posting marker",
            {u"Insert into DailyRate (XDate,XTime) Values (:X1, :X2)"});
    q.param("X1").setDate(date);
    q.param("X2").setTime(timeOfDay);
    q.exec();
}

}  // namespace wadrin::daily_rate_marker
