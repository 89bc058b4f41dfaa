#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "PerRoomPosting.h"
#include "posting/PostingSystem.h"
#include "support/FakeClock.h"
#include "support/PostingInternals.h"
#include "support/RecordingView.h"
#include "support/TestDatabase.h"

namespace wadrin {
namespace {

using test::Row;
using test::ScratchDatabase;

// The hotel tables' lookup keys, dropped as an older suite's tables lack them.
const char* const kWithoutIndexes =
    "ALTER TABLE TenantD DROP KEY RoomNo; ALTER TABLE Price DROP PRIMARY KEY;"
    "ALTER TABLE cashsp DROP KEY roomno; ALTER TABLE mastersp DROP KEY accno;"
    "ALTER TABLE SpecialPrice DROP KEY Comp_ID; ALTER TABLE NewDaily DROP KEY Room";
const char* const kMyIsam =
    "ALTER TABLE TenantD ENGINE=MyISAM; ALTER TABLE Price ENGINE=MyISAM;"
    "ALTER TABLE cashsp ENGINE=MyISAM; ALTER TABLE mastersp ENGINE=MyISAM;"
    "ALTER TABLE SpecialPrice ENGINE=MyISAM; ALTER TABLE InvDetails ENGINE=MyISAM;"
    "ALTER TABLE NewDaily ENGINE=MyISAM; ALTER TABLE Traceop ENGINE=MyISAM";

std::string orNull(std::mt19937& random, int nullOneIn, const std::string& value) {
    return random() % nullOneIn == 0 ? "NULL" : value;
}

// A generated hotel of every shape the rules tell apart: shared rooms, duplicate resident rows,
// rows of other guest types, residents of rooms without a price row, NULL columns, entries on the
// posting date around the morning and afternoon limits, agencies with and without prices for the
// room's type, cash and master-account prices (account 0 included), ledger lines of the date
// already there. Without keys, rooms, agencies and accounts get several price rows, and the
// first one counts. Some rows are deleted (on request) before others are written; MyISAM then
// stores later rows in the holes, out of the order of their IDs.
std::string hotelSql(unsigned seed, bool duplicateKeys, int rooms = 40, bool holes = true) {
    std::mt19937 random(seed);
    const auto pick = [&](int n) { return static_cast<int>(random() % n); };
    const auto num = [](double v) { return std::to_string(v); };
    std::string sql;
    for (int room = 1; room <= rooms; ++room) {
        if (pick(8) == 0) continue;  // residents without a price row
        const int copies = duplicateKeys && pick(5) == 0 ? 2 : 1;
        for (int c = 0; c < copies; ++c) {
            sql +=
                "INSERT INTO Price (Room, RType, Price, Price2, Price3, price4, price5, price6)"
                " VALUES (" +
                std::to_string(room) + ", " + std::to_string(1 + pick(3));
            for (int p = 1; p <= 6; ++p)
                sql += ", " + orNull(random, 9, num(40 + room + p * 10.5 + c * 3 + 0.00049));
            sql += ");";
        }
        if (pick(6) == 0)
            for (int c = 0; c < (duplicateKeys && pick(2) ? 2 : 1); ++c)
                sql += "INSERT INTO cashsp (roomno, price) VALUES (" + std::to_string(room) + ", " +
                       orNull(random, 4, num(70.125 + c)) + ");";
    }
    const char* const times[] = {"05:59:59", "06:00:00", "13:59:59",
                                 "14:00:00", "09:30:00", "23:10:00"};
    const auto tenant = [&](int room, int guestType) {
        const bool today = pick(3) == 0;
        const std::string date =
            today ? "'2023-03-14'" : "'2023-03-1" + std::to_string(pick(4)) + "'";
        return "INSERT INTO TenantD (RoomNo, GuestType, AgencyID, PF, `Single`, EnterD, ETime,"
               " accno, Invoce_No) VALUES (" +
               std::to_string(room) + ", " + std::to_string(guestType) + ", " +
               orNull(random, 10, std::to_string(pick(3) == 0 ? 0 : 1 + pick(5))) + ", " +
               std::to_string(pick(4)) + ", " + orNull(random, 8, std::to_string(pick(8) - 1)) +
               ", " + orNull(random, 12, date) + ", " +
               orNull(random, 10, std::string("'") + times[pick(6)] + "'") + ", " +
               std::to_string(pick(7)) + ", " +
               orNull(random, 10, std::to_string(7000 + pick(90))) + ");";
    };
    for (int room = 0; room <= rooms; ++room) {
        const int guests = pick(4);
        for (int g = 0; g < guests; ++g) {
            const std::string row = tenant(room, pick(5) == 0 ? 1 : 0);
            sql += row;
            if (pick(6) == 0) sql += row;  // the same resident row twice
        }
    }
    if (holes) sql += "DELETE FROM TenantD WHERE ID % 7 = 3;";
    for (int i = 0; i < 12; ++i) sql += tenant(1 + pick(rooms), 0);

    for (int agency = 1; agency <= 4; ++agency)
        for (int type = 1; type <= 3; ++type) {
            if (pick(3) == 0) continue;
            for (int c = 0; c < (duplicateKeys && pick(3) == 0 ? 2 : 1); ++c)
                sql +=
                    "INSERT INTO SpecialPrice (Comp_ID, Comp_Name, RoomType, Price1, Price2)"
                    " VALUES (" +
                    std::to_string(agency) + ", 'Agency', " + std::to_string(type) + ", " +
                    orNull(random, 6, num(55.5 + type + c)) + ", " +
                    orNull(random, 6, num(65.0005 + type + c)) + ");";
        }
    for (int account = 0; account <= 6; account += 2)
        for (int c = 0; c < (duplicateKeys && pick(2) ? 2 : 1); ++c)
            sql += "INSERT INTO mastersp (accno, Price) VALUES (" + std::to_string(account) + ", " +
                   orNull(random, 5, num(120.25 + account + c)) + ");";
    for (int i = 0; i < 8; ++i)
        sql += "INSERT INTO NewDaily (PF, Room, ServCode, XDate) VALUES (" +
               std::to_string(pick(4)) + ", " + std::to_string(1 + pick(rooms)) + ", " +
               std::to_string(pick(3) == 0 ? 2 : 1) + ", '2023-03-1" + std::to_string(3 + pick(2)) +
               "');";
    sql.pop_back();
    return sql;
}

// Room numbers far apart and below zero: room 1 becomes 0, rooms 2 to 6 negative, rooms above 20
// a thousand times larger; slices then meet room 0 after other resident rooms.
std::string scatteredRooms() {
    std::string sql;
    for (const auto& [table, column] : {std::pair{"Price", "Room"},
                                        {"TenantD", "RoomNo"},
                                        {"cashsp", "roomno"},
                                        {"NewDaily", "Room"}})
        sql += std::string("UPDATE ") + table + " SET " + column + " = CASE WHEN " + column +
               " = 1 THEN 0 WHEN " + column + " BETWEEN 2 AND 6 THEN -" + column + " WHEN " +
               column + " > 20 THEN " + column + " * 1000 ELSE " + column + " END;";
    sql.pop_back();
    return sql;
}
const std::string kScatteredRooms = scatteredRooms();
const std::string kVacantBelowZero = kScatteredRooms + ";DELETE FROM TenantD WHERE RoomNo < 0";

const char* const kPostedTables[] = {"InvDetails", "NewDaily", "Traceop"};

// The rows that a posting added to each table, in the order of their IDs, each ID replaced by its
// place in that order: a batch may leave gaps in the numbering, as any multi-row insert may.
std::vector<Row> postedRows(ScratchDatabase& db, const std::vector<std::string>& idsBefore) {
    std::vector<Row> rows;
    for (std::size_t t = 0; t < std::size(kPostedTables); ++t) {
        rows.push_back({kPostedTables[t]});
        int place = 0;
        for (Row& row : db.rows(std::string("SELECT * FROM ") + kPostedTables[t] + " WHERE ID > " +
                                idsBefore[t] + " ORDER BY ID")) {
            row[0] = std::to_string(++place);
            rows.push_back(std::move(row));
        }
    }
    return rows;
}

// The set-based posting writes every row as the per-room statements write it, in the same
// order, on tables with and without keys and on MyISAM, in the normal and the late-entry branch,
// whole and in slices of rooms. Both post the same database one after the other (the first
// posting's rows taken away again), since the order of a shared room's resident rows is the
// server's, which may plan the same statement differently on another copy of the tables.
TEST(SetBasedPostingTest, WritesTheRowsOfThePerRoomStatements) {
    struct Case {
        const char* schema;
        const char* alter;
        bool duplicateKeys;
        int hour;
        int roomsPerSlice;
        // Whether the resident query orders a shared room's rows by the key, as on InnoDB; else
        // the reference takes them in the order of their IDs.
        bool serverOrder = false;
        // Renumbers the rooms after the hotel is written.
        const char* renumber = "";
    };
    const std::string noIndexMyIsam = std::string(kWithoutIndexes) + ";" + kMyIsam;
    const Case cases[] = {
        {"keys", "", false, 14, 20000, true},
        {"keys, late entry", "", false, 3, 20000, true},
        {"no keys", kWithoutIndexes, true, 14, 20000},
        {"no keys, late entry", kWithoutIndexes, true, 3, 20000},
        {"no keys, slices", kWithoutIndexes, true, 3, 7},
        {"MyISAM", kMyIsam, false, 14, 20000},
        {"MyISAM, no keys, late entry", noIndexMyIsam.c_str(), true, 3, 20000},
        {"MyISAM, no keys, slices", noIndexMyIsam.c_str(), true, 14, 9},
        {"keys, slices of scattered rooms", "", false, 14, 3, true, kScatteredRooms.c_str()},
        {"no keys, slices of scattered rooms", kWithoutIndexes, true, 3, 4, false,
         kScatteredRooms.c_str()},
        // Room 0 heads the resident list from a later slice: the rooms below it are vacant.
        {"keys, room 0 heads a later slice", "", false, 14, 2, true, kVacantBelowZero.c_str()},
    };
    const DateTimeValue date = datetime::encodeDate(2023, 3, 14);
    for (const unsigned seed : {1u, 2u}) {
        for (const Case& c : cases) {
            SCOPED_TRACE(testing::Message() << c.schema << ", hotel " << seed);
            test::FixedClock clock;
            clock.set(2023, 3, c.hour == 3 ? 15 : 14, c.hour, 10, 5, 250);
            ScratchDatabase db(test::currentTestName());
            if (*c.alter) db.exec(c.alter);
            // On MyISAM the reference's order by ID is the stored order only without holes.
            const bool myIsam = std::string(c.alter).find("MyISAM") != std::string::npos;
            db.exec(hotelSql(seed, c.duplicateKeys, 40, !myIsam));
            if (*c.renumber) db.exec(c.renumber);
            // Settled statistics: a plan made on the statistics of the empty tables may order a
            // shared room's resident rows otherwise than the plan made once they are counted.
            db.exec("ANALYZE TABLE TenantD, Price, cashsp, mastersp, SpecialPrice, NewDaily");
            std::vector<std::string> idsBefore;
            for (const char* table : kPostedTables)
                idsBefore.push_back(
                    db.scalar(std::string("SELECT COALESCE(MAX(ID), 0) FROM ") + table));

            {
                Session session;
                db.configure(session.connection);
                OperationTrace trace(session, clock);
                test::PerRoomPosting(session, clock, trace, !c.serverOrder).post(date);
            }
            const std::vector<Row> expected = postedRows(db, idsBefore);
            for (std::size_t t = 0; t < std::size(kPostedTables); ++t)
                db.exec(std::string("DELETE FROM ") + kPostedTables[t] + " WHERE ID > " +
                        idsBefore[t] + "; ALTER TABLE " + kPostedTables[t] +
                        " AUTO_INCREMENT = " + std::to_string(std::stoll(idsBefore[t]) + 1));

            test::RecordingView view;
            PostingSystem posting(clock, view);
            test::useDatabase(posting, db);
            test::PostingInternals::run(posting).setRoomsPerSlice(c.roomsPerSlice);
            test::PostingInternals::run(posting).chargeRooms(date);

            EXPECT_GT(expected.size(), 40u);  // the hotel charges rooms
            const std::vector<Row> written = postedRows(db, idsBefore);
            for (std::size_t i = 0; i < std::min(written.size(), expected.size()); ++i)
                ASSERT_EQ(written[i], expected[i]) << "row " << i;
            ASSERT_EQ(written.size(), expected.size());
        }
    }
}

// However many rooms, a posting sends the same statements.
TEST(SetBasedPostingTest, StatementsDoNotGrowWithTheRooms) {
    std::vector<std::uint64_t> statements;
    for (const int rooms : {10, 150}) {
        ScratchDatabase db(test::currentTestName());
        db.exec(hotelSql(3, false, rooms));
        test::FixedClock clock;
        clock.set(2023, 3, 14, 14, 0, 0);
        test::RecordingView view;
        PostingSystem posting(clock, view);
        test::useDatabase(posting, db);
        test::PostingInternals::run(posting).chargeRooms(datetime::encodeDate(2023, 3, 14));
        statements.push_back(test::PostingInternals::session(posting).executions());
    }
    EXPECT_EQ(statements[0], statements[1]);
}

}  // namespace
}  // namespace wadrin
