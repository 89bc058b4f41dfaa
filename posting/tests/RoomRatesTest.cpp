#include <gtest/gtest.h>

#include "db/Errors.h"
#include "db/Session.h"
#include "posting/RoomRates.h"
#include "support/TestDatabase.h"

namespace wadrin {
namespace {

using test::ScratchDatabase;

// Rooms and prices that exercise every rule of the rate resolution:
//   101 (type 2) has a full price row;   102 (type 3) has NULL prices from two persons on;
//   103 (type 2) has a cash price too;   104 (type 5) has a type no agency has prices for;
//   105 has a cash row with a NULL price and no Price row; 106 has no row anywhere.
// Agency 7 has prices for types 2 and 3, agency 9 only NULL prices, agency 8 none at all.
// Master account 900 and master account 0 have fixed prices; 500 has none.
class RoomRatesTest : public ::testing::Test {
  protected:
    RoomRatesTest() : db(test::currentTestName()), rates(session) {
        db.configure(session.MyConnection1);
        db.exec(
            "INSERT INTO Price (Room, RType, Price, Price2, Price3, price4, price5, price6) VALUES"
            " (101, 2, 10, 20, 30, 40, 50, 60),"
            " (102, 3, 15, NULL, NULL, NULL, NULL, NULL),"
            " (103, 2, 11, 21, 31, 41, 51, 61),"
            " (104, 5, 12, 22, 32, 42, 52, 62);"
            "INSERT INTO cashsp (roomno, price) VALUES (103, 75.5), (105, NULL);"
            "INSERT INTO SpecialPrice (Comp_ID, Comp_Name, RoomType, Price1, Price2) VALUES"
            " (7, 'Sahara Travel', 2, 55, 65),"
            " (7, 'Sahara Travel', 3, 57, 67),"
            " (9, 'Oasis Tours', 2, NULL, NULL);"
            "INSERT INTO mastersp (accno, Price) VALUES (900, 120), (0, 99);");
    }

    std::uint64_t cashOrExistenceStatements() const { return session.MyQuery3.executions(); }
    std::uint64_t priceReadStatements() const { return session.MyBABQ1.executions(); }

    ScratchDatabase db;
    Session session;
    RoomRates rates;
};

TEST_F(RoomRatesTest, BasePriceComesFromCashPriceOrTheColumnForTheOccupancy) {
    struct Case {
        const char* room;
        int occupancy;
        double price;
        std::uint64_t statements;  // on MyQuery3: the cash lookup, then the Price lookup
    };
    const Case cases[] = {
        {"101", 1, 10, 2},   {"101", 2, 20, 2},   {"101", 3, 30, 2}, {"101", 4, 40, 2},
        {"101", 5, 50, 2},   {"101", 6, 60, 2},   {"101", 7, 60, 2}, {"101", 12, 60, 2},
        {"101", 0, 10, 2},                         // below 1 counts as one person
        {"103", 1, 75.5, 1}, {"103", 4, 75.5, 1},  // the cash price, whatever the occupancy
        {"105", 2, 0, 1},                          // a cash row with a NULL price
        {"102", 1, 15, 2},   {"102", 2, 0, 2},     // a NULL price column
        {"106", 1, 0, 2},                          // no row anywhere
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "room " << c.room << ", occupancy " << c.occupancy);
        const auto before = cashOrExistenceStatements();
        const auto reads = priceReadStatements();
        EXPECT_DOUBLE_EQ(rates.Get_Room_Price(QString::fromLatin1(c.room), c.occupancy), c.price);
        EXPECT_EQ(cashOrExistenceStatements() - before, c.statements);
        EXPECT_EQ(priceReadStatements(), reads);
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
        std::uint64_t existenceTests;  // on MyQuery3
        std::uint64_t priceReads;      // on MyBABQ1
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
        const auto tests = cashOrExistenceStatements();
        const auto reads = priceReadStatements();
        const ChargeAmount charge =
            rates.Apply_Special_Prices(c.agency, c.room, c.persons, c.master, c.kind, 80.0);
        EXPECT_DOUBLE_EQ(charge.amount, c.amount);
        EXPECT_EQ(charge.specialPriceFlag, c.flag);
        EXPECT_EQ(cashOrExistenceStatements() - tests, c.existenceTests);
        EXPECT_EQ(priceReadStatements() - reads, c.priceReads);
        // The existence tests and the price reads close their statement objects afterwards.
        EXPECT_FALSE(session.MyQuery3.isActive());
        EXPECT_FALSE(session.MyBABQ1.isActive());
    }
}

}  // namespace
}  // namespace wadrin
