/*
 * Checks the invoice lines (InvDetails) and ledger lines (NewDaily) that ChargeRecorder writes for
 * a posting planned by planCharges, against a scratch database. The fixture, the trace and the
 * recorder share one FixedClock, whose time of day picks the normal or the late-entry branch and
 * is written to both tables. Text columns are read back through HEX, so the bytes of the wording
 * are compared exactly. Every test charges through charge() and reads rows back in ID order.
 */
#include <gtest/gtest.h>

#include <QByteArray>
#include <cmath>
#include <iomanip>

#include "db/Session.h"
#include "posting/ChargePlan.h"
#include "posting/ChargeRecorder.h"
#include "posting/PostingInputs.h"
#include "support/FakeClock.h"
#include "support/HotelRows.h"
#include "support/TestDatabase.h"
#include "trace/OperationTrace.h"

namespace wadrin {
namespace {

using test::FixedClock;
using test::Row;
using test::ScratchDatabase;

// The Arabic texts as their Windows-1256 bytes.
const std::string kRoomRentHex = "C7EDCCC7D120DBD1DDC9";              // ايجار غرفة
const std::string kNormalPrefixHex = "C7EDCCC7D120DBD1DDC920D1DEE3";  // ايجار غرفة رقم
const std::string kLatePrefixHex =
    "CFCEE6E120E3CAC3CED120E1DBD1DDC920";     // دخول متأخر لغرفة + blank
const std::string kForDayHex = "E1EDE6E320";  // ليوم + blank

// Gives upper-case hex, as MySQL's HEX prints it; it is used only for digits and slashes, whose
// bytes are the same in Windows-1256.
std::string asciiHex(const std::string& text) {
    return QByteArray::fromStdString(text).toHex().toUpper().toStdString();
}

// prefix, blank, room, blank, "ليوم ", date
std::string descriptionHex(const std::string& prefixHex, int room, const std::string& date) {
    // For room 105 the room part is 313035, so the middle of the text reads 20 313035 20.
    return prefixHex + "20" + asciiHex(std::to_string(room)) + "20" + kForDayHex + asciiHex(date);
}

// Room 105: resident with invoice 7001, type 2 priced 80 for two; agency 7 has 65 for two in type
// 2. Room 110: a cash price of 90, no resident and no Price row. Master account 900: 120.
class ChargeRecorderTest : public ::testing::Test {
  protected:
    // Members are built in declaration order, so session and clock exist before trace and recorder
    // take references to them.
    ChargeRecorderTest()
        : db(test::currentTestName()), trace(session, clock), recorder(session, clock, trace) {
        db.configure(session.connection);
        // Room 105 has no entry date or time, and its type 2 prices are 70 and 80; two persons are
        // charged 80.
        db.exec(test::residentRowsSql({{.room = 105,
                                        .pf = 33,
                                        .persons = 2,
                                        .enterDate = std::nullopt,
                                        .enterTime = std::nullopt,
                                        .masterAccount = 500,
                                        .invoice = 7001}}) +
                ";" + test::priceRowsSql({{.room = 105, .type = 2, .prices = {70, 80}}}) +
                ";INSERT INTO cashsp (roomno, price) VALUES (110, 90);"
                "INSERT INTO SpecialPrice (Comp_ID, Comp_Name, RoomType, Price1, Price2)"
                " VALUES (7, 'Sahara Travel', 2, 55, 65);"
                "INSERT INTO mastersp (accno, Price) VALUES (900, 120);");
    }

    std::vector<Row> invoiceLines() {
        return db.rows(
            "SELECT DocNo, ROOM, HEX(Catagory), HEX(SERVICE), Qty, Price, Total, XDate, XTime,"
            " ShiftNo, PF, Invoce_No, servcode FROM InvDetails ORDER BY ID");
    }
    std::vector<Row> ledgerLines() {
        return db.rows(
            "SELECT PF, Invoce_No, Room, ServCode, XDate, Xtime, DocNo, CheckedOut, OpID, DEBIT,"
            " AgencyID FROM NewDaily ORDER BY ID");
    }
    // The database lasts the whole test, so tests with several cases empty both tables before each
    // case.
    void clearCharges() { db.exec("DELETE FROM InvDetails; DELETE FROM NewDaily"); }

    // Plans the posting of 14 March for one resident of the room, as the tables give it (a base
    // price other than the table's where one is given), and writes it.
    void charge(int agency, int room, int pf, int persons, int master,
                std::optional<double> basePrice = std::nullopt) {
        PostingInputs inputs = PostingInputsReader(session.inputReader).read(kMarch14);
        // Replaces the residents read from the database with one row: room, its text, occupancy,
        // PF, agency, master account and an entry date of 0.
        inputs.residents = {{room, QString::number(room), persons, pf, agency, master, 0}};
        // Only the column for this occupancy changes: two persons set byPersons[1].
        if (basePrice) inputs.roomPrices[room].byPersons[persons - 1] = *basePrice;
        // The plan takes the clock's time of day but always the date text of 14 March, and the
        // date written is kMarch14 even when the clock shows 15 March.
        recorder.write(planCharges(inputs, {clock.time(), QStringLiteral("14/03/2023")}), kMarch14);
    }

    const DateTimeValue kMarch14 = datetime::encodeDate(2023, 3, 14);
    ScratchDatabase db;
    Session session;
    FixedClock clock;
    OperationTrace trace;
    ChargeRecorder recorder;
};

TEST_F(ChargeRecorderTest, NormalBranchWritesInvoiceAndLedgerLines) {
    clock.set(2023, 3, 14, 14, 0, 7, 650);
    charge(0, 105, 33, 2, 500);

    const std::string service = descriptionHex(kNormalPrefixHex, 105, "14/03/2023");
    // DocNo 0 is the special-price flag, Qty is the occupancy, and XTime drops the clock's 650
    // milliseconds.
    EXPECT_EQ(invoiceLines(),
              (std::vector<Row>{{"0", "105", kRoomRentHex, service, "2", "80", "80", "2023-03-14",
                                 "14:00:07", "0", "33", "7001", "1"}}));
    EXPECT_EQ(ledgerLines(), (std::vector<Row>{{"33", "7001", "105", "1", "2023-03-14", "14:00:07",
                                                "0", "0", "0", "80", "0"}}));
}

TEST_F(ChargeRecorderTest, LateEntryBranchWritesItsOwnWording) {
    // Room 110 has no resident (invoice 0) and no Price row (type 0); its cash price wins over
    // agency 7 and sets the flag in both rows.
    clock.set(2023, 3, 15, 3, 25, 41, 900);
    charge(7, 110, 40, 1, 500);

    const std::string service = descriptionHex(kLatePrefixHex, 110, "14/03/2023");
    EXPECT_EQ(invoiceLines(), (std::vector<Row>{{"1", "110", kRoomRentHex, service, "1", "90", "90",
                                                 "2023-03-14", "03:25:41", "0", "40", "0", "1"}}));
    // AgencyID keeps 7 in the ledger although the agency price was not the one charged.
    EXPECT_EQ(ledgerLines(), (std::vector<Row>{{"40", "0", "110", "1", "2023-03-14", "03:25:41",
                                                "1", "0", "0", "90", "7"}}));
}

TEST_F(ChargeRecorderTest, TimeOfDayToTheMillisecondPicksTheBranch) {
    struct Case {
        int h, m, s, ms;
        bool late;
        const char* written;  // the time written: the clock cut down to the whole second
    };
    // 06:00:00.000 is still late while one millisecond more is normal, yet both write 06:00:00.
    const Case cases[] = {
        {0, 0, 0, 0, true, "00:00:00"},       {5, 59, 59, 999, true, "05:59:59"},
        {6, 0, 0, 0, true, "06:00:00"},       {6, 0, 0, 1, false, "06:00:00"},
        {13, 59, 59, 999, false, "13:59:59"}, {23, 59, 59, 999, false, "23:59:59"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.h << ":" << c.m << ":" << c.s << "." << c.ms);
        clearCharges();
        clock.set(2023, 3, 14, c.h, c.m, c.s, c.ms);
        charge(0, 105, 33, 2, 500);

        const std::string service =
            descriptionHex(c.late ? kLatePrefixHex : kNormalPrefixHex, 105, "14/03/2023");
        EXPECT_EQ(db.rows("SELECT HEX(SERVICE), XTime FROM InvDetails"),
                  (std::vector<Row>{{service, c.written}}));
        EXPECT_EQ(db.rows("SELECT Xtime FROM NewDaily"), (std::vector<Row>{{c.written}}));
    }
}

TEST_F(ChargeRecorderTest, OnlyARoomRentLineOfTheSamePfAndDateStopsALateEntry) {
    struct Case {
        const char* what;
        int pf, servCode;
        const char* date;
        bool charged;
    };
    const Case cases[] = {
        {"already charged", 33, 1, "2023-03-14", false},
        {"another PF", 34, 1, "2023-03-14", true},
        {"another service code", 33, 2, "2023-03-14", true},
        {"another date", 33, 1, "2023-03-13", true},
    };
    // A time of 02:00 puts every case on the late-entry branch, the only branch that looks at the
    // ledger.
    clock.set(2023, 3, 15, 2, 0, 0);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        clearCharges();
        // The earlier row is always for room 105 and differs from the charge in at most one of PF,
        // service code and date. When it blocks the charge, the ledger keeps only this row, so the
        // counts are 0 and 1; otherwise they are 1 and 2.
        db.exec("INSERT INTO NewDaily (PF, Room, ServCode, XDate) VALUES (" + std::to_string(c.pf) +
                ", 105, " + std::to_string(c.servCode) + ", '" + c.date + "')");
        charge(0, 105, 33, 2, 500);
        EXPECT_EQ(db.count("InvDetails"), c.charged ? 1 : 0);
        EXPECT_EQ(db.count("NewDaily"), c.charged ? 2 : 1);
    }
}

TEST_F(ChargeRecorderTest, NormalBranchChargesAgainWithoutLookingAtTheLedger) {
    // A time of 14:00 is the normal branch, so both writes of the same room, PF and date land.
    clock.set(2023, 3, 14, 14, 0, 1);
    charge(0, 105, 33, 2, 500);
    charge(0, 105, 33, 2, 500);
    EXPECT_EQ(db.count("InvDetails"), 2);
    EXPECT_EQ(db.count("NewDaily"), 2);
}

TEST_F(ChargeRecorderTest, SpecialPriceFlagAndAgencyReachBothRows) {
    struct Case {
        const char* what;
        int agency, room, master;
        const char* amount;
        const char* flag;
    };
    // The agency price alone leaves the flag at 0, while a cash or master-account price sets it to
    // 1.
    const Case cases[] = {
        {"agency price alone", 7, 105, 500, "65", "0"},
        {"cash price", 0, 110, 500, "90", "1"},
        {"master account price", 7, 105, 900, "120", "1"},
    };
    clock.set(2023, 3, 14, 14, 0, 3);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        clearCharges();
        charge(c.agency, c.room, 33, 2, c.master);
        EXPECT_EQ(db.rows("SELECT DocNo, Price, Total FROM InvDetails"),
                  (std::vector<Row>{{c.flag, c.amount, c.amount}}));
        EXPECT_EQ(db.rows("SELECT DocNo, DEBIT, AgencyID FROM NewDaily"),
                  (std::vector<Row>{{c.flag, c.amount, std::to_string(c.agency)}}));
    }
}

TEST_F(ChargeRecorderTest, InvoiceKeepsTheAmountTheLedgerRoundsIt) {
    clock.set(2023, 3, 14, 14, 0, 2);
    charge(0, 105, 33, 2, 500, 100.12345);
    const std::vector<Row> invoice = db.rows("SELECT Price, Total FROM InvDetails");
    ASSERT_EQ(invoice.size(), 1u);
    EXPECT_EQ(std::stod(invoice[0][0]), 100.12345);
    EXPECT_EQ(std::stod(invoice[0][1]), 100.12345);
    // The ledger rounds to four decimals first, giving 100.1235, then to three, giving 100.124;
    // rounding straight to three would give 100.123.
    EXPECT_EQ(std::stod(db.scalar("SELECT DEBIT FROM NewDaily")), 100.124);
}

}  // namespace
}  // namespace wadrin
