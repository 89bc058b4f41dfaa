/*
 * Counts how many server statements one room charge runs on each statement object of a posting
 * system's session, using the rate rows of RateTables.h in a scratch database. The members are
 * built in declaration order: the database, then the clock and view, then the posting system, and
 * only then the session reference. The constructor then points the session's first connection at
 * the database and loads the rates. Each case empties NewDaily, may mark room 101 as charged for
 * 14 March, sets the clock's hour, and compares the counted runs with the expected map.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <map>
#include <string>

#include "RateTables.h"
#include "StatementRuns.h"
#include "posting/PostingSystem.h"
#include "support/FakeClock.h"
#include "support/RecordingView.h"
#include "support/TestDatabase.h"

namespace wadrin {
namespace {

using test::Runs;
using test::ScratchDatabase;

// Which statement object each charge runs, and how often (the rates: RoomRatesTest).
class StatementObjectsTest : public ::testing::Test {
  protected:
    StatementObjectsTest() {
        db.configure(posting.session().MyConnection1);
        db.exec(test::kRateTables);
    }

    template <typename Operation>
    Runs runsOf(Operation operation) {
        return test::runsOf(posting.session(), operation);
    }

    ScratchDatabase db{test::currentTestName()};
    test::FixedClock clock;
    test::RecordingView view;
    PostingSystem posting{clock, view};
    // Declared after posting, so it binds to a session that already exists; moving it above
    // posting would bind it before posting is constructed.
    Session& session = posting.session();
};

TEST_F(StatementObjectsTest, ChargeRunsInvoiceKindPricesAndBothLinesEachOnItsObject) {
    struct Case {
        const char* what;
        int hour;
        bool chargedBefore;
        Runs runs;
    };
    // At hour 3 the late-entry cases run one MyQuery3 statement more than the normal branch. When
    // NewDaily already holds room 101 for the date, only one MyQuery3 statement runs, and neither
    // MyQuery7 nor MyQuery16 runs at all.
    const Case cases[] = {
        {"normal branch",
         14,
         false,
         {{"MyQuery66", 1}, {"MyBABQ1", 1}, {"MyQuery3", 2}, {"MyQuery7", 1}, {"MyQuery16", 1}}},
        {"late entry not yet charged",
         3,
         false,
         {{"MyQuery66", 1}, {"MyBABQ1", 1}, {"MyQuery3", 3}, {"MyQuery7", 1}, {"MyQuery16", 1}}},
        {"late entry already charged",
         3,
         true,
         {{"MyQuery66", 1}, {"MyBABQ1", 1}, {"MyQuery3", 1}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Cleared each round so that the already-charged row of one case cannot change the branch
        // of the next.
        db.exec("DELETE FROM NewDaily");
        if (c.chargedBefore)
            db.exec(
                "INSERT INTO NewDaily (PF, Room, ServCode, XDate) VALUES (33, 101, 1, "
                "'2023-03-14')");
        clock.set(2023, 3, 14, c.hour, 0, 0);
        EXPECT_EQ(runsOf([&] {
                      // Only statements run inside this call are counted, as differences of each
                      // object's execution count before and after, so setup statements above never
                      // appear.
                      posting.charges().Register_Room_Rate(0, 101, 33, 2, 500, 20.0,
                                                           datetime::encodeDate(2023, 3, 14));
                  }),
                  c.runs);
        // The invoice number and the ledger line close their statement objects afterwards.
        EXPECT_FALSE(session.MyQuery66.isActive());
        EXPECT_FALSE(session.MyQuery16.isActive());
    }
}

}  // namespace
}  // namespace wadrin
