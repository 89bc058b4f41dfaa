#include <gtest/gtest.h>

#include "RateTables.h"
#include "db/Session.h"
#include "posting/ChargePlan.h"
#include "posting/PostingInputs.h"
#include "support/TestDatabase.h"

namespace wadrin {
namespace {

using test::ScratchDatabase;

// The rooms and prices of RateTables.h, read as a posting reads them.
class ChargePlanTest : public ::testing::Test {
  protected:
    ChargePlanTest() : db(test::currentTestName()) {
        db.configure(session.connection);
        db.exec(test::kRateTables);
        inputs = PostingInputsReader(session.inputReader).read(kMarch14);
    }

    // The plan for one resident who entered before the posting date.
    PlannedRoom planFor(int agency, int room, int persons, int master) {
        PostingInputs one = inputs;
        one.residents = {{room, QString::number(room), persons, 33, agency, master, 0}};
        const ChargePlan plan = planCharges(one, {datetime::encodeTime(14, 0, 0), "14/03/2023"});
        return plan.rooms.at(0);
    }

    const DateTimeValue kMarch14 = datetime::encodeDate(2023, 3, 14);
    ScratchDatabase db;
    Session session;
    PostingInputs inputs;
};

TEST_F(ChargePlanTest, BasePriceComesFromCashPriceOrTheColumnForTheOccupancy) {
    struct Case {
        int room, persons;
        double price;
        int type;
    };
    const Case cases[] =
        {
            {101, 1, 10, 2},   {101, 2, 20, 2}, {101, 3, 30, 2}, {101, 4, 40, 2},
            {101, 5, 50, 2},   {101, 6, 60, 2}, {101, 7, 60, 2}, {101, 12, 60, 2},
            {103, 1, 75.5, 2},                  // the cash price, whatever the occupancy
            {103, 4, 75.5, 2}, {105, 2, 0, 0},  // a cash row with a NULL price
            {102, 1, 15, 3},   {102, 2, 0, 3},  // a NULL price column
            {106, 1, 0, 0},                     // no row anywhere
        };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "room " << c.room << ", persons " << c.persons);
        const PlannedRoom p = planFor(0, c.room, c.persons, 500);
        EXPECT_DOUBLE_EQ(p.basePrice, c.price);
        EXPECT_EQ(p.roomType, c.type);
    }
}

TEST_F(ChargePlanTest, LaterSpecialPriceReplacesEarlierOneAndOnlyCashOrMasterSetTheFlag) {
    struct Case {
        const char* what;
        int agency, room, persons, master;
        double amount;
        int flag;
    };
    const Case cases[] = {
        {"base price, no agency", 0, 101, 2, 500, 20, 0},
        {"agency price, one person", 7, 101, 1, 500, 55, 0},
        {"agency price, three persons", 7, 101, 3, 500, 65, 0},
        {"agency price by room type", 7, 102, 2, 500, 67, 0},
        {"agency without a row for the type", 7, 104, 2, 500, 0, 0},
        {"agency without special prices", 8, 101, 2, 500, 20, 0},
        {"agency with NULL prices", 9, 101, 1, 500, 0, 0},
        {"cash price over agency price", 7, 103, 2, 500, 75.5, 1},
        {"NULL cash price", 0, 105, 2, 500, 0, 1},
        {"master account over cash and agency", 7, 103, 2, 900, 120, 1},
        {"master account 0 is looked up too", 0, 101, 2, 0, 99, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const PlannedRoom p = planFor(c.agency, c.room, c.persons, c.master);
        ASSERT_TRUE(p.charge);
        EXPECT_DOUBLE_EQ(p.charge->charge.amount, c.amount);
        EXPECT_EQ(p.charge->charge.specialPriceFlag, c.flag);
    }
}

// A late entry is not written twice for a room and PF: neither over a line that was there
// before the posting, nor over one that the same posting planned (a later slice sees it too).
TEST_F(ChargePlanTest, LateEntrySeesWhatThePostingAlreadyCharged) {
    PostingInputs slice = inputs;
    slice.residents = {{101, "101", 1, 33, 0, 500, 0}, {102, "102", 1, 34, 0, 500, 0}};
    slice.chargedBefore = {{102, 34}};
    const PlanMoment late{datetime::encodeTime(3, 0, 0), "14/03/2023"};
    const ChargePlan first = planCharges(slice, late);
    EXPECT_TRUE(first.rooms[0].charge);
    EXPECT_TRUE(first.rooms[1].alreadyCharged);
    EXPECT_FALSE(first.rooms[1].charge);

    PostingInputs next = inputs;
    next.residents = {{101, "101", 1, 33, 0, 500, 0}};
    EXPECT_TRUE(planCharges(next, late, &first).rooms[0].alreadyCharged);
    // The normal branch does not look.
    EXPECT_TRUE(
        planCharges(next, {datetime::encodeTime(14, 0, 0), "14/03/2023"}, &first).rooms[0].charge);
}

TEST(PostingSlices, CutAtTheRoomNumbersThatTheHotelHolds) {
    EXPECT_TRUE(PostingInputsReader::slicesOf({1, 2, 3}, 3).at(0).whole());
    EXPECT_TRUE(PostingInputsReader::slicesOf({1, 2, 3}, 0).at(0).whole());
    struct Case {
        std::vector<int> rooms;
        int perSlice;
        std::vector<std::pair<int, int>> ranges;
    };
    const Case cases[] = {
        {{1, 2, 3, 4, 5, 6, 7}, 3, {{INT_MIN, 3}, {4, 6}, {7, INT_MAX}}},
        // Numbers bunched at both ends: every slice still holds its share of rooms.
        {{1, 2, 3, 4, 90000, 90001, 90002, 90003},
         2,
         {{INT_MIN, 2}, {3, 89999}, {90000, 90001}, {90002, INT_MAX}}},
        // Room 0 and rooms below it.
        {{-7, -2, 0, 5, 6}, 2, {{INT_MIN, -1}, {0, 5}, {6, INT_MAX}}},
        {{INT_MIN, 0, INT_MAX}, 1, {{INT_MIN, -1}, {0, INT_MAX - 1}, {INT_MAX, INT_MAX}}},
    };
    for (const Case& c : cases) {
        std::vector<std::pair<int, int>> ranges;
        for (const RoomRange& r : PostingInputsReader::slicesOf(c.rooms, c.perSlice))
            ranges.emplace_back(r.first, r.last);
        EXPECT_EQ(ranges, c.ranges) << "rooms from " << c.rooms.front() << ", " << c.perSlice;
    }
}

}  // namespace
}  // namespace wadrin
