#include <gtest/gtest.h>

#include "RateTables.h"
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

TEST_F(RoomRatesTest, BasePriceComesFromCashPriceOrTheColumnForTheOccupancy) {
    struct Case {
        const char* room;
        int occupancy;
        double price;
    };
    const Case cases[] = {
        {"101", 1, 10},
        {"101", 2, 20},
        {"101", 3, 30},
        {"101", 4, 40},
        {"101", 5, 50},
        {"101", 6, 60},
        {"101", 7, 60},
        {"101", 12, 60},
        {"101", 0, 10},  // below 1 counts as
                         // one person
        {"103", 1, 75.5},
        {"103", 4, 75.5},  // the cash price, whatever the occupancy
        {"105", 2, 0},     // a cash row with a NULL price
        {"102", 1, 15},
        {"102", 2, 0},  // a NULL price column
        {"106", 1, 0},  // no row anywhere
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "room " << c.room << ", occupancy " << c.occupancy);
        EXPECT_DOUBLE_EQ(rates.Get_Room_Price(QString::fromLatin1(c.room), c.occupancy), c.price);
    }

    EXPECT_THROW(rates.Get_Room_Price(QStringLiteral("10a"), 1), ConversionError);
    EXPECT_EQ(rates.Get_Room_Kind(104), 5);
    EXPECT_EQ(rates.Get_Room_Kind(106), 0);
}

TEST_F(RoomRatesTest, LaterSpecialPriceReplacesEarlierOneAndOnlyCashOrMasterSetTheFlag) {
    struct Case {
        const char* what;
        int agency, room, persons, master, kind;
        double amount;
        int flag;
    };
    const Case cases[] = {
        {"base price, no agency", 0, 101, 2, 500, 2, 80, 0},
        {"agency price, one person", 7, 101, 1, 500, 2, 55, 0},
        {"agency price, three persons", 7, 101, 3, 500, 2, 65, 0},
        {"agency price by room type", 7, 102, 2, 500, 3, 67, 0},
        {"agency without a row for the type", 7, 104, 2, 500, 5, 0, 0},
        {"agency without special prices", 8, 101, 2, 500, 2, 80, 0},
        {"agency with NULL prices", 9, 101, 1, 500, 2, 0, 0},
        {"cash price over agency price", 7, 103, 2, 500, 2, 75.5, 1},
        {"cash price without agency", 0, 103, 1, 500, 2, 75.5, 1},
        {"NULL cash price", 0, 105, 2, 500, 0, 0, 1},
        {"master account over cash and agency", 7, 103, 2, 900, 2, 120, 1},
        {"master account alone", 0, 101, 2, 900, 2, 120, 1},
        {"master account 0 is looked up too", 0, 101, 2, 0, 2, 99, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const ChargeAmount charge =
            rates.Apply_Special_Prices(c.agency, c.room, c.persons, c.master, c.kind, 80.0);
        EXPECT_DOUBLE_EQ(charge.amount, c.amount);
        EXPECT_EQ(charge.specialPriceFlag, c.flag);
    }
}

}  // namespace
}  // namespace wadrin
