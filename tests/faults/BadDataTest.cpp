// Hand-typed data in the hotel tables: NULLs, extreme numbers, texts at full length with every
// byte value, thousands of rows for one room. The posting and the window read them as defined,
// without a crash.
#include <gtest/gtest.h>

#include <QApplication>
#include <memory>
#include <string>
#include <vector>

#include "posting/PostingSystem.h"
#include "support/FakeClock.h"
#include "support/PostingInternals.h"
#include "support/RecordingView.h"
#include "support/TestDatabase.h"
#include "support/Windows1256.h"
#include "ui/PosterWindow.h"

namespace wadrin {
namespace {

using test::Row;
using test::ScratchDatabase;

class BadDataTest : public ::testing::Test {
  protected:
    BadDataTest() {
        db.configure(session.connection);
        clock.set(2023, 3, 14, 14, 0, 0);
        db.exec("INSERT INTO DailyRate (XDate, XTime) VALUES ('2023-03-14', '14:00:00')");
    }

    // Charges the rooms for the fixture's date by calling the run directly, without waiting for a
    // timer tick.
    void post() { run.chargeRooms(datetime::encodeDate(2023, 3, 14)); }

    // The members are built in declaration order, so the scratch database exists before the
    // posting system. The references to its session and run are taken only after `posting` is
    // built.
    ScratchDatabase db{test::currentTestName()};
    test::FixedClock clock;
    test::RecordingView view;
    PostingSystem posting{clock, view};
    Session& session = test::PostingInternals::session(posting);
    PostingRun& run = test::PostingInternals::run(posting);
};

// The table cases show how odd values turn into charges. Persons below 1 count as one person at
// `Price`, as in the "fewest persons" case. A very large count is charged at `price6`, so
// 2147483647 persons give 120. Two persons take `Price2`, so the negative case charges -80.5. A
// matching `cashsp`, `mastersp` or `SpecialPrice` row replaces the table price, and a NULL there
// gives 0.
TEST_F(BadDataTest, NullsAndExtremeNumbersAreReadAsDefined) {
    struct Case {
        const char* what;
        std::string sql;  // the room's rows
        Row invoice;      // ROOM, DocNo, Qty, Price, PF, Invoce_No
        Row ledger;       // Room, DocNo, DEBIT, AgencyID, PF
    };
    const std::string resident =
        "INSERT INTO TenantD (RoomNo, GuestType, AgencyID, PF, `Single`, EnterD, ETime, accno, "
        "Invoce_No) VALUES ";
    const std::string price =
        "INSERT INTO Price (Room, RType, Price, Price2, Price3, price4, price5, price6) VALUES ";
    const std::vector<Case> cases = {
        {"NULL in every column read",
         resident + "(201, 0, NULL, NULL, NULL, NULL, NULL, NULL, NULL);" + price +
             "(201, NULL, NULL, NULL, NULL, NULL, NULL, NULL)",
         {"201", "0", "1", "0", "0", "0"},
         {"201", "0", "0", "0", "0"}},
        {"cash price NULL",
         resident + "(202, 0, 0, 2, 1, '2023-03-01', '10:00', 0, 2);" + price +
             "(202, 1, 50, 80, 90, 100, 110, 120);INSERT INTO cashsp (roomno, price) VALUES (202, "
             "NULL)",
         {"202", "1", "1", "0", "2", "2"},
         {"202", "1", "0", "0", "2"}},
        {"master-account price NULL",
         resident + "(203, 0, 0, 3, 1, '2023-03-01', '10:00', 77, 3);" + price +
             "(203, 1, 50, 80, 90, 100, 110, 120);INSERT INTO mastersp (accno, Price) VALUES (77, "
             "NULL)",
         {"203", "1", "1", "0", "3", "3"},
         {"203", "1", "0", "0", "3"}},
        {"agency prices NULL",
         resident + "(204, 0, 5, 4, 2, '2023-03-01', '10:00', 0, 4);" + price +
             "(204, 3, 50, 80, 90, 100, 110, 120);INSERT INTO SpecialPrice (Comp_ID, Comp_Name, "
             "RoomType, Price1, Price2) VALUES (5, NULL, 3, NULL, NULL)",
         {"204", "0", "2", "0", "4", "4"},
         {"204", "0", "0", "5", "4"}},
        {"negative price",
         resident + "(205, 0, 0, 5, 2, '2023-03-01', '10:00', 0, 5);" + price +
             "(205, 1, -50, -80.5, 90, 100, 110, 120)",
         {"205", "0", "2", "-80.5", "5", "5"},
         {"205", "0", "-80.5", "0", "5"}},
        {"huge price",
         resident + "(206, 0, 0, 6, 1, '2023-03-01', '10:00', 0, 6);" + price +
             "(206, 1, 1e300, 80, 90, 100, 110, 120)",
         {"206", "0", "1", "1e300", "6", "6"},
         {"206", "0", "1e300", "0", "6"}},
        {"tiny price",
         resident + "(207, 0, 0, 7, 1, '2023-03-01', '10:00', 0, 7);" + price +
             "(207, 1, 1e-300, 80, 90, 100, 110, 120)",
         {"207", "0", "1", "1e-300", "7", "7"},
         {"207", "0", "0", "0", "7"}},
        {"largest cash price",
         resident + "(208, 0, 0, 8, 1, '2023-03-01', '10:00', 0, 8);" + price +
             "(208, 1, 50, 80, 90, 100, 110, 120);INSERT INTO cashsp (roomno, price) VALUES (208, "
             "999999999.999)",
         {"208", "1", "1", "999999999.999", "8", "8"},
         {"208", "1", "999999999.999", "0", "8"}},
        {"most persons",
         resident + "(209, 0, 0, 9, 2147483647, '2023-03-01', '10:00', 0, 9);" + price +
             "(209, 1, 50, 80, 90, 100, 110, 120)",
         {"209", "0", "2147483647", "120", "9", "9"},
         {"209", "0", "120", "0", "9"}},
        {"fewest persons",
         resident + "(210, 0, 0, 10, -2147483648, '2023-03-01', '10:00', 0, 10);" + price +
             "(210, 1, 50, 80, 90, 100, 110, 120)",
         {"210", "0", "1", "50", "10", "10"},
         {"210", "0", "50", "0", "10"}},
        {"extreme identifiers",
         resident + "(211, 0, -7, -2147483648, 1, '9999-12-31', '10:00', -1, 2147483647);" + price +
             "(211, 1, 50, 80, 90, 100, 110, 120)",
         {"211", "0", "1", "50", "-2147483648", "2147483647"},
         {"211", "0", "50", "-7", "-2147483648"}},
        {"entered today at a negative time",
         resident + "(212, 0, 0, 12, 1, '2023-03-14', '-838:59:59', 0, 12);" + price +
             "(212, 1, 50, 80, 90, 100, 110, 120)",
         {"212", "0", "1", "50", "12", "12"},
         {"212", "0", "50", "0", "12"}},
        {"entered today at the largest time",
         resident + "(213, 0, 0, 13, 1, '2023-03-14', '838:59:59', 0, 13);" + price +
             "(213, 1, 50, 80, 90, 100, 110, 120)",
         {"213", "0", "1", "50", "13", "13"},
         {"213", "0", "50", "0", "13"}},
        {"negative room number",
         resident + "(-5, 0, 0, 14, 1, '2023-03-01', '10:00', 0, 14);" + price +
             "(-5, 1, 50, 80, 90, 100, 110, 120)",
         {"-5", "0", "1", "50", "14", "14"},
         {"-5", "0", "50", "0", "14"}},
        {"largest room number",
         resident + "(2147483647, 0, 0, 15, 1, '2023-03-01', '10:00', 0, 15);" + price +
             "(2147483647, 1, 50, 80, 90, 100, 110, 120)",
         {"2147483647", "0", "1", "50", "15", "15"},
         {"2147483647", "0", "50", "0", "15"}},
    };
    // Every room is inserted before a single posting, so one run reads all fifteen rooms together.
    // A room that broke the read would also upset the other rooms' expectations.
    for (const Case& c : cases) db.exec(c.sql);

    post();

    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string room = c.invoice[0];
        EXPECT_EQ(db.rows("SELECT ROOM, DocNo, Qty, Price, PF, Invoce_No FROM InvDetails WHERE "
                          "ROOM = " +
                          room),
                  std::vector<Row>{c.invoice});
        EXPECT_EQ(
            db.rows("SELECT Room, DocNo, DEBIT, AgencyID, PF FROM NewDaily WHERE Room = " + room),
            std::vector<Row>{c.ledger});
    }
    // The last `Traceop` row holds the count of resident rows read in `RoomNo`: here 15, one per
    // case.
    EXPECT_EQ(db.rows("SELECT RoomNo FROM Traceop WHERE ID = (SELECT MAX(ID) FROM Traceop)"),
              (std::vector<Row>{{std::to_string(cases.size())}}));
    // The run still ends with the view's timer enabled, despite the bad rows.
    EXPECT_TRUE(view.timerEnabled);
}

// The rows of room 300 tie with one another, so the test checks only that the charge is consistent
// with one of them, never which row it is.
TEST_F(BadDataTest, ThousandsOfResidentRowsOfOneRoomAreChargedOnceWithOneOfThem) {
    // Row i of room 300: PF i, i % 6 + 1 persons, invoice 50000 + i.
    constexpr int kRows = 3000;
    std::string values;
    // For example, row 3000 has PF 3000, 3000 % 6 + 1 = 1 person and invoice 53000. Because PF and
    // the invoice number differ on every row, each identifies exactly one row.
    for (int i = 1; i <= kRows; ++i)
        values += std::string(i > 1 ? "," : "") + "(300, 0, 0, " + std::to_string(i) + ", " +
                  std::to_string(i % 6 + 1) + ", '2023-03-01', '10:00', 0, " +
                  std::to_string(50000 + i) + ")";
    db.exec(
        "INSERT INTO TenantD (RoomNo, GuestType, AgencyID, PF, `Single`, EnterD, ETime, accno, "
        "Invoce_No) VALUES " +
        values +
        ",(301, 0, 0, 9, 1, '2023-03-01', '10:00', 0, 9);"
        "INSERT INTO Price (Room, RType, Price, Price2, Price3, price4, price5, price6) VALUES "
        "(300, 1, 10, 20, 30, 40, 50, 60), (301, 1, 10, 20, 30, 40, 50, 60)");

    post();

    // The rows of room 300 tie in the resident query's order, so which of them is first is not
    // defined: the room is charged once, with the persons and PF of one of its rows and the
    // invoice number of one of its rows, the same in the invoice and the ledger.
    const auto invoices = db.rows("SELECT ROOM, Qty, PF, Invoce_No FROM InvDetails ORDER BY ROOM");
    // There is one invoice row per room, not one per resident row.
    ASSERT_EQ(invoices.size(), 2u);
    EXPECT_EQ(invoices[1], (Row{"301", "1", "9", "9"}));
    const Row& charged = invoices[0];
    EXPECT_EQ(charged[0], "300");
    const std::string qty = charged[1], pf = charged[2], invoice = charged[3];
    // Since PF is unique per row, a count of 1 proves the charged persons come from the same row
    // as the PF. For instance, PF 7 must come with 7 % 6 + 1 = 2 persons.
    EXPECT_EQ(db.scalar("SELECT COUNT(*) FROM TenantD WHERE RoomNo = 300 AND PF = " + pf +
                        " AND `Single` = " + qty),
              "1");
    EXPECT_EQ(
        db.scalar("SELECT COUNT(*) FROM TenantD WHERE RoomNo = 300 AND Invoce_No = " + invoice),
        "1");
    // The ledger must carry the same PF and invoice number as the invoice row, so both were taken
    // from one chosen row.
    EXPECT_EQ(db.rows("SELECT Room, PF, Invoce_No FROM NewDaily ORDER BY Room"),
              (std::vector<Row>{{"300", pf, invoice}, {"301", "9", "9"}}));
    // One trace row per room, and the summary counts every resident row read.
    EXPECT_EQ(db.rows("SELECT RoomNo FROM Traceop ORDER BY ID"),
              (std::vector<Row>{{"300"}, {"301"}, {std::to_string(kRows + 1)}}));
}

// The window reads the hotel's texts and the last-posting date when it first becomes active.
class WindowTexts : public ::testing::Test {
  protected:
    // QApplication keeps references to argc and argv for its lifetime, so they are static. The
    // application is built once for the whole suite.
    static void SetUpTestSuite() {
        static int argc = 1;
        static char name[] = "faults_BadDataTest";
        static char* argv[] = {name, nullptr};
        app = std::make_unique<QApplication>(argc, argv);
    }
    // Destroys the application when the suite ends, before static destruction runs.
    static void TearDownTestSuite() { app.reset(); }
    static inline std::unique_ptr<QApplication> app;
};

// Turns bytes into upper-case hex for an SQL `X'...'` literal, so every byte value, including NUL
// and quotes, reaches the column unchanged.
std::string hex(const std::string& bytes) {
    return QByteArray::fromStdString(bytes).toHex().toUpper().toStdString();
}

// What the window keeps of a text: the letters a to z upper-cased, everything else as the
// Windows-1256 table (glibc's, not the program's) says.
QString kept(const std::string& bytes) {
    QString text = test::windows1256ByIconv(bytes);
    // Only ASCII a to z are shifted, by 32, so 'a' (0x61) becomes 'A' (0x41). Letters decoded from
    // the upper half are left as they are.
    for (QChar& c : text)
        if (c >= u'a' && c <= u'z') c = QChar(c.unicode() - 32);
    return text;
}

TEST_F(WindowTexts, TextsAtFullLengthWithEveryByteAndNullsAreReadAsDefined) {
    std::string everyByte;
    // This gives 65535 bytes that cycle through 0 to 255, the full length of the `TEXT` column
    // that the second case switches `TopHeader` to.
    for (int i = 0; i < 65535; ++i) everyByte.push_back(static_cast<char>(i % 256));
    struct Case {
        const char* what;
        std::string setup;
        std::string topHeader, pc1;
        QString lastPostingDate;
    };
    // The first case writes bytes 1 to 80 into `TopHeader`, skipping NUL, and bytes 97 to 126 into
    // `PC1`. The second case puts the upper half, bytes 128 to 157, into `PC1`. "30/12/1899" is
    // the label expected whenever no date is read, whether there is no `DailyRate` row or the
    // `XDate` is NULL.
    const std::vector<Case> cases = {
        {"full-length columns",
         "INSERT INTO Info (TopHeader, PC1, PC2, PC3) VALUES (X'" + hex(everyByte.substr(1, 80)) +
             "', X'" + hex(everyByte.substr(97, 30)) +
             "', 'x', 'y');"
             "INSERT INTO DailyRate (XDate) VALUES ('2023-03-13')",
         everyByte.substr(1, 80), everyByte.substr(97, 30), QStringLiteral("13/03/2023")},
        {"a long text column with every byte",
         "ALTER TABLE Info MODIFY TopHeader TEXT;"
         "INSERT INTO Info (TopHeader, PC1) VALUES (X'" +
             hex(everyByte) + "', X'" + hex(everyByte.substr(128, 30)) + "')",
         everyByte, everyByte.substr(128, 30), QStringLiteral("30/12/1899")},
        {"NULLs",
         "INSERT INTO Info VALUES (NULL, NULL, NULL, NULL, NULL, NULL);"
         "INSERT INTO DailyRate (XDate, XTime) VALUES (NULL, NULL)",
         "", "", QStringLiteral("30/12/1899")},
        {"no rows", "", "", "", QStringLiteral("30/12/1899")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Each case gets a fresh database, because the second case alters the `Info` table's
        // schema.
        ScratchDatabase db(test::currentTestName());
        if (!c.setup.empty()) db.exec(c.setup);
        test::FixedClock clock(datetime::encodeDate(2023, 3, 14));
        // The posting system is built without a view, and the window is pointed at this case's
        // database before it becomes active.
        PostingSystem posting(clock);
        PosterWindow form(posting);
        test::useDatabase(form.posting(), db);

        // Activation is when the window reads the hotel texts and the last-posting date.
        form.activate();

        EXPECT_EQ(form.hotelHeader, kept(c.topHeader));
        // The lengths must match as well: each byte becomes exactly one character, and none are
        // dropped or merged, not even NUL or any byte of the 65535-byte text.
        EXPECT_EQ(form.hotelHeader.size(), static_cast<qsizetype>(c.topHeader.size()));
        EXPECT_EQ(form.pc1, kept(c.pc1));
        // The label shows the `DailyRate` date as day/month/year, so '2023-03-13' becomes
        // "13/03/2023".
        EXPECT_EQ(form.lastPostingLabel->text(), c.lastPostingDate);
    }
}

}  // namespace
}  // namespace wadrin
