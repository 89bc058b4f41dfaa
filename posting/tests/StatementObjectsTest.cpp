#include <gtest/gtest.h>

#include <cstdint>
#include <map>
#include <string>

#include "RateTables.h"
#include "posting/PostingSystem.h"
#include "support/FakeClock.h"
#include "support/RecordingView.h"
#include "support/TestDatabase.h"

namespace wadrin {
namespace {

using test::ScratchDatabase;

// Server statements run, by statement object; objects that ran none are left out.
using Runs = std::map<std::string, std::uint64_t>;

Runs executionsOf(const Session& s) {
    Runs runs;
    for (const Statement* q : {&s.MyQuery1, &s.MyQuery2, &s.MyQuery3, &s.MyQuery7, &s.MyQuery16,
                               &s.MyQuery55, &s.MyQuery66, &s.MyBABQ1})
        runs[q->name().toStdString()] = q->executions();
    return runs;
}

Runs since(const Runs& before, const Runs& after) {
    Runs runs;
    for (const auto& [name, count] : after)
        if (count != before.at(name)) runs[name] = count - before.at(name);
    return runs;
}

// Which statement object each rate and charge operation runs, and how often.
class StatementObjectsTest : public ::testing::Test {
  protected:
    StatementObjectsTest() {
        db.configure(posting.session().MyConnection1);
        db.exec(test::kRateTables);
    }

    template <typename Operation>
    Runs runsOf(Operation operation) {
        const Runs before = executionsOf(posting.session());
        operation();
        return since(before, executionsOf(posting.session()));
    }

    ScratchDatabase db{test::currentTestName()};
    test::FixedClock clock;
    test::RecordingView view;
    PostingSystem posting{clock, view};
    Session& session = posting.session();
};

TEST_F(StatementObjectsTest, BasePriceRunsTheCashLookupThenThePriceLookupOnMyQuery3) {
    struct Case {
        const char* room;
        int occupancy;
        std::uint64_t statements;  // the cash lookup, then the Price lookup
    };
    const Case cases[] = {
        {"101", 1, 2}, {"101", 2, 2}, {"101", 3, 2},  {"101", 4, 2}, {"101", 5, 2},
        {"101", 6, 2}, {"101", 7, 2}, {"101", 12, 2}, {"101", 0, 2},  // a Price row
        {"103", 1, 1}, {"103", 4, 1},  // a cash price: no Price lookup
        {"105", 2, 1},                 // a cash row with a NULL price
        {"102", 1, 2}, {"102", 2, 2},  // a NULL price column
        {"106", 1, 2},                 // no row anywhere
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "room " << c.room << ", occupancy " << c.occupancy);
        EXPECT_EQ(runsOf([&] {
                      posting.rates().Get_Room_Price(QString::fromLatin1(c.room), c.occupancy);
                  }),
                  (Runs{{"MyQuery3", c.statements}}));
    }
    EXPECT_EQ(runsOf([&] { posting.rates().Get_Room_Kind(104); }), (Runs{{"MyBABQ1", 1}}));
}

TEST_F(StatementObjectsTest, SpecialPricesRunExistenceTestsOnMyQuery3AndReadsOnMyBABQ1) {
    struct Case {
        const char* what;
        int agency, room, persons, master, kind;
        Runs runs;
    };
    const Case cases[] = {
        {"base price, no agency", 0, 101, 2, 500, 2, {{"MyQuery3", 2}}},
        {"agency price, one person", 7, 101, 1, 500, 2, {{"MyQuery3", 3}, {"MyBABQ1", 1}}},
        {"agency price, three persons", 7, 101, 3, 500, 2, {{"MyQuery3", 3}, {"MyBABQ1", 1}}},
        {"agency price by room type", 7, 102, 2, 500, 3, {{"MyQuery3", 3}, {"MyBABQ1", 1}}},
        {"agency without a row for the type", 7, 104, 2, 500, 5, {{"MyQuery3", 3}, {"MyBABQ1", 1}}},
        {"agency without special prices", 8, 101, 2, 500, 2, {{"MyQuery3", 3}}},
        {"agency with NULL prices", 9, 101, 1, 500, 2, {{"MyQuery3", 3}, {"MyBABQ1", 1}}},
        {"cash price over agency price", 7, 103, 2, 500, 2, {{"MyQuery3", 3}, {"MyBABQ1", 2}}},
        {"cash price without agency", 0, 103, 1, 500, 2, {{"MyQuery3", 2}, {"MyBABQ1", 1}}},
        {"NULL cash price", 0, 105, 2, 500, 0, {{"MyQuery3", 2}, {"MyBABQ1", 1}}},
        {"master account over cash and agency",
         7,
         103,
         2,
         900,
         2,
         {{"MyQuery3", 3}, {"MyBABQ1", 3}}},
        {"master account alone", 0, 101, 2, 900, 2, {{"MyQuery3", 2}, {"MyBABQ1", 1}}},
        {"master account 0 is looked up too", 0, 101, 2, 0, 2, {{"MyQuery3", 2}, {"MyBABQ1", 1}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(runsOf([&] {
                      posting.rates().Apply_Special_Prices(c.agency, c.room, c.persons, c.master,
                                                           c.kind, 80.0);
                  }),
                  c.runs);
        // The existence tests and the price reads close their statement objects afterwards.
        EXPECT_FALSE(session.MyQuery3.isActive());
        EXPECT_FALSE(session.MyBABQ1.isActive());
    }
}

TEST_F(StatementObjectsTest, ChargeRunsInvoiceKindPricesAndBothLinesEachOnItsObject) {
    struct Case {
        const char* what;
        int hour;
        bool chargedBefore;
        Runs runs;
    };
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
        db.exec("DELETE FROM NewDaily");
        if (c.chargedBefore)
            db.exec(
                "INSERT INTO NewDaily (PF, Room, ServCode, XDate) VALUES (33, 101, 1, "
                "'2023-03-14')");
        clock.set(2023, 3, 14, c.hour, 0, 0);
        EXPECT_EQ(runsOf([&] {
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
