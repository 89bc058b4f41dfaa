#include <gtest/gtest.h>

#include "RateTables.h"
#include "StatementRuns.h"
#include "db/Errors.h"
#include "db/Session.h"
#include "posting/RoomRates.h"
#include "support/TestDatabase.h"

namespace wadrin {
namespace {

using test::ScratchDatabase;

// The rooms and prices of RateTables.h.
class RoomRatesTest : public ::testing::Test {
  protected:
    RoomRatesTest() : db(test::currentTestName()), rates(session) {
        db.configure(session.MyConnection1);
        db.exec(test::kRateTables);
    }

    ScratchDatabase db;
    Session session;
    RoomRates rates;
};

// The price, and the statements that find it: the cash lookup, then the Price lookup unless a
// cash price was found, all on MyQuery3.
TEST_F(RoomRatesTest, BasePriceComesFromCashPriceOrTheColumnForTheOccupancy) {
    struct Case {
        const char* room;
        int occupancy;
        double price;
        std::uint64_t statements;
    };
    const Case cases[] = {
        {"101", 1, 10, 2},   {"101", 2, 20, 2},  {"101", 3, 30, 2},
        {"101", 4, 40, 2},   {"101", 5, 50, 2},  {"101", 6, 60, 2},
        {"101", 7, 60, 2},   {"101", 12, 60, 2}, {"101", 0, 10, 2},  // below 1 counts as one person
        {"103", 1, 75.5, 1},                    // the cash price, whatever the occupancy
        {"103", 4, 75.5, 1}, {"105", 2, 0, 1},  // a cash row with a NULL price
        {"102", 1, 15, 2},   {"102", 2, 0, 2},  // a NULL price column
        {"106", 1, 0, 2},                       // no row anywhere
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "room " << c.room << ", occupancy " << c.occupancy);
        double price = -1;
        EXPECT_EQ(
            test::runsOf(
                session,
                [&] { price = rates.Get_Room_Price(QString::fromLatin1(c.room), c.occupancy); }),
            (test::Runs{{"MyQuery3", c.statements}}));
        EXPECT_DOUBLE_EQ(price, c.price);
    }

    EXPECT_THROW(rates.Get_Room_Price(QStringLiteral("10a"), 1), ConversionError);
    int kind = -1;
    EXPECT_EQ(test::runsOf(session, [&] { kind = rates.Get_Room_Kind(104); }),
              (test::Runs{{"MyBABQ1", 1}}));
    EXPECT_EQ(kind, 5);
    EXPECT_EQ(rates.Get_Room_Kind(106), 0);
}

// The amount and flag, and the statements that find them: existence tests on MyQuery3, price
// reads on MyBABQ1, each statement object closed afterwards.
TEST_F(RoomRatesTest, LaterSpecialPriceReplacesEarlierOneAndOnlyCashOrMasterSetTheFlag) {
    struct Case {
        const char* what;
        int agency, room, persons, master, kind;
        double amount;
        int flag;
        std::uint64_t existenceTests, priceReads;
    };
    const Case cases[] = {
        {"base price, no agency", 0, 101, 2, 500, 2, 80, 0, 2, 0},
        {"agency price, one person", 7, 101, 1, 500, 2, 55, 0, 3, 1},
        {"agency price, three persons", 7, 101, 3, 500, 2, 65, 0, 3, 1},
        {"agency price by room type", 7, 102, 2, 500, 3, 67, 0, 3, 1},
        {"agency without a row for the type", 7, 104, 2, 500, 5, 0, 0, 3, 1},
        {"agency without special prices", 8, 101, 2, 500, 2, 80, 0, 3, 0},
        {"agency with NULL prices", 9, 101, 1, 500, 2, 0, 0, 3, 1},
        {"cash price over agency price", 7, 103, 2, 500, 2, 75.5, 1, 3, 2},
        {"cash price without agency", 0, 103, 1, 500, 2, 75.5, 1, 2, 1},
        {"NULL cash price", 0, 105, 2, 500, 0, 0, 1, 2, 1},
        {"master account over cash and agency", 7, 103, 2, 900, 2, 120, 1, 3, 3},
        {"master account alone", 0, 101, 2, 900, 2, 120, 1, 2, 1},
        {"master account 0 is looked up too", 0, 101, 2, 0, 2, 99, 1, 2, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ChargeAmount charge{};
        test::Runs runs{{"MyQuery3", c.existenceTests}};
        if (c.priceReads > 0) runs["MyBABQ1"] = c.priceReads;
        EXPECT_EQ(test::runsOf(session,
                               [&] {
                                   charge = rates.Apply_Special_Prices(c.agency, c.room, c.persons,
                                                                       c.master, c.kind, 80.0);
                               }),
                  runs);
        EXPECT_DOUBLE_EQ(charge.amount, c.amount);
        EXPECT_EQ(charge.specialPriceFlag, c.flag);
        EXPECT_FALSE(session.MyQuery3.isActive());
        EXPECT_FALSE(session.MyBABQ1.isActive());
    }
}

}  // namespace
}  // namespace wadrin
