// --preview and --report as the night auditor runs them: the real executable under a faked clock
// against hotels posted by the posting logic itself.
#include <gtest/gtest.h>

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTcpServer>
#include <QTemporaryDir>
#include <map>
#include <string>
#include <vector>

#include "posting/PostingSystem.h"
#include "support/ClosedPort.h"
#include "support/CsvText.h"
#include "support/FakeClock.h"
#include "support/HotelRows.h"
#include "support/PostingInternals.h"
#include "support/ProgramRunner.h"
#include "support/RecordingView.h"
#include "support/ReportFormats.h"
#include "support/TestDatabase.h"
#include "support/ThreeRoomHotel.h"

using namespace wadrin;

namespace {

// The time every command run is given; run at this time with no date argument, the preview reports
// on 2023-03-14.
const QString kMorningOf14March = QStringLiteral("2023-03-14 13:00:00");
const DateTimeValue k14March = datetime::encodeDate(2023, 3, 14);

// Posts 14 March in-process with the clock at 14:00:00 of that date, so command runs afterwards
// find the date posted at 14:00:00. A failing ASSERT here ends only this helper, not the test that
// called it.
void post14March(test::ScratchDatabase& db) {
    test::FixedClock clock(k14March + datetime::encodeTime(14, 0, 0));
    test::RecordingView view;
    PostingSystem posting(clock, view);
    test::useDatabase(posting, db);
    ASSERT_EQ(posting.postDate(k14March), PostingOutcome::Posted);
}

// Output that is not a JSON object parses to an empty object, so later field lookups give defaults
// instead of failing here.
QJsonObject jsonOf(const test::Workstation::CommandRun& r) {
    return QJsonDocument::fromJson(r.out.toUtf8()).object();
}

// What the posting writes, and what a read-only command must leave as it is.
std::string writtenRows(test::ScratchDatabase& db) {
    // Each table's row count, for example "InvDetails=3 NewDaily=3 DailyRate=1 Traceop=5 "; equal
    // strings before and after a command mean it added or removed no rows in these tables.
    std::string counts;
    for (const char* table : {"InvDetails", "NewDaily", "DailyRate", "Traceop"})
        counts += std::string(table) + "=" + std::to_string(db.count(table)) + " ";
    return counts;
}

// Room -> amount and flag, of the charged rooms.
using Charges = std::map<int, std::pair<double, int>>;

// Only rooms whose "charged" is true are kept, so a listed but uncharged room compares as absent,
// while a room charged 0 appears with amount 0, as rooms 202 and 203 of the second hotel do.
Charges chargesOfPreview(const QJsonObject& preview) {
    Charges charges;
    for (const QJsonValue& v : preview.value("rooms").toArray()) {
        const QJsonObject room = v.toObject();
        if (room.value("charged").toBool())
            charges[room.value("room").toInt()] = {room.value("amount").toDouble(),
                                                   room.value("flag").toInt()};
    }
    return charges;
}

// Builds the same shape as chargesOfPreview from the posted invoice lines of 14 March, with DocNo
// taken as the flag, so the two maps compare directly; a second line for one room overwrites the
// first.
Charges chargesWritten(test::ScratchDatabase& db) {
    Charges charges;
    for (const auto& row :
         db.rows("SELECT ROOM, Total, DocNo FROM InvDetails WHERE XDate = '2023-03-14'"))
        charges[std::stoi(row.at(0))] = {std::stod(row.at(1)), std::stoi(row.at(2))};
    return charges;
}

struct Hotel {
    const char* what;
    std::string sql;
    Charges expected;  // what the rules charge, worked out by hand
    int exitCode;      // 0 without findings, 1 with
};

// Agency, cash and master guests, one to four persons, entered before 14 March and on it before,
// inside and after 06:00:00 to 13:59:59; a shared room; an agency without a price for the room's
// type; a room whose earliest entry is another guest type's row.
const Hotel kHotels[] = {
    {"agency, master and persons",
     test::priceRowsSql({{.room = 101, .type = 1, .prices = {60, 80, 95, 110, 120, 130}},
                         {.room = 102, .type = 2, .prices = {70, 90, 100, 115, 125, 135}},
                         {.room = 103, .type = 1, .prices = {60, 80, 95, 110, 120, 130}},
                         {.room = 104, .type = 2, .prices = {70, 90, 100, 115, 125, 135}},
                         {.room = 105, .type = 1, .prices = {60, 80, 95, 110, 120, 130}},
                         {.room = 106, .type = 2, .prices = {70, 90, 100, 115, 125, 135}}}) +
         ";INSERT INTO SpecialPrice (Comp_ID, RoomType, Price1, Price2) VALUES (7, 1, 45, 65), "
         "(8, 2, 50, 75);INSERT INTO mastersp (accno, Price) VALUES (500, 40);" +
         test::residentRowsSql(
             {{.room = 101, .agency = 7, .pf = 1, .enterDate = "2023-03-10", .invoice = 1},
              {.room = 102,
               .agency = 8,
               .pf = 2,
               .persons = 3,
               .enterDate = "2023-03-14",
               .enterTime = "05:30:00",
               .invoice = 2},
              {.room = 103, .pf = 3, .persons = 2, .masterAccount = 500, .invoice = 3},
              {.room = 104,
               .pf = 4,
               .persons = 4,
               .enterDate = "2023-03-14",
               .enterTime = "09:00:00",
               .invoice = 4},
              {.room = 105,
               .pf = 5,
               .persons = 4,
               .enterDate = "2023-03-14",
               .enterTime = "15:00:00",
               .invoice = 5},
              {.room = 106, .agency = 9, .pf = 6, .persons = 2, .invoice = 6},
              {.room = 106, .pf = 7, .persons = 1, .invoice = 7}}),
     {{101, {45, 0}}, {102, {75, 0}}, {103, {40, 1}}, {105, {110, 0}}, {106, {90, 0}}},
     1},
    {"cash, an agency without the type's price, an earlier entry of another guest type",
     test::priceRowsSql({{.room = 201, .type = 2, .prices = {70, 90, 100, 110, 120, 130}},
                         {.room = 202, .type = 2, .prices = {70, 90, 100, 110, 120, 130}},
                         {.room = 203, .type = 1, .prices = {60, 80, 0, 110, 120, 130}},
                         {.room = 204, .type = 1, .prices = {60, 80, 95, 110, 120, 130}}}) +
         ";INSERT INTO cashsp (roomno, price) VALUES (201, 55.5);"
         "INSERT INTO SpecialPrice (Comp_ID, RoomType, Price1, Price2) VALUES (7, 1, 45, 65);" +
         test::residentRowsSql({{.room = 201, .pf = 1, .persons = 2, .invoice = 1},
                                {.room = 202,
                                 .agency = 7,
                                 .pf = 2,
                                 .enterDate = "2023-03-14",
                                 .enterTime = "13:59:59",
                                 .invoice = 2},
                                {.room = 202,
                                 .guestType = 1,
                                 .pf = 3,
                                 .enterDate = "2023-03-14",
                                 .enterTime = "05:00:00",
                                 .invoice = 3},
                                {.room = 203, .pf = 4, .persons = 3, .invoice = 4},
                                {.room = 204,
                                 .pf = 5,
                                 .persons = 2,
                                 .enterDate = "2023-03-14",
                                 .enterTime = "06:00:00",
                                 .invoice = 5}}),
     {{201, {55.5, 1}}, {202, {0, 0}}, {203, {0, 0}}},
     1},
};

// For each hotel, a JSON preview on a fresh database must give the hand-worked charges and add no
// rows. The in-process posting must then write exactly those charges. A second preview, in text,
// must report the date as posted at 14:00:00 and still end with the same exit code.
TEST(AuditCommandsTest, ThePreviewListsWhatThePostingThenWritesAndWritesNothing) {
    int hotel = 0;
    for (const Hotel& h : kHotels) {
        SCOPED_TRACE(h.what);
        // One database per hotel, named by its place in kHotels, so the second hotel starts
        // without the first one's rows.
        test::ScratchDatabase db("AuditPreview" + std::to_string(++hotel));
        db.exec(h.sql);
        test::Workstation station(db);
        const std::string before = writtenRows(db);
        const auto r = station.run({"--preview", "--format=json"}, kMorningOf14March);
        ASSERT_TRUE(r.finished) << r.describe();
        ASSERT_EQ(r.exitCode, h.exitCode) << r.describe();
        const QJsonObject preview = jsonOf(r);
        EXPECT_EQ(preview.value("summary").toObject().value("date").toString(), "2023-03-14");
        EXPECT_EQ(chargesOfPreview(preview), h.expected) << r.describe();
        // Compared after the preview has finished, so any row the command wrote would change a
        // count here.
        EXPECT_EQ(writtenRows(db), before);

        // The same expected map serves both sides: what the preview listed is what the posting
        // writes, room by room, amount and flag.
        post14March(db);
        EXPECT_EQ(chargesWritten(db), h.expected);

        // Once posted, the first line says when; the rules still give what they gave.
        const auto after = station.run({"--preview", "2023-03-14"}, kMorningOf14March);
        // Without --format the output is text; the status word follows the exit code, OK for 0 and
        // WARNING for 1.
        EXPECT_TRUE(after.out.startsWith(
            "WADRIN PREVIEW " + QString(h.exitCode == 0 ? "OK" : "WARNING") +
            " - 2023-03-14: already posted at 14:00:00; the rules now charge "))
            << after.describe();
        EXPECT_EQ(after.exitCode, h.exitCode) << after.describe();
    }
}

// One small fixture a finding, on top of a clean hotel: room 101 of type 1, one guest since
// 13 March.
struct FindingCase {
    const char* what;
    std::string sql;
    std::vector<std::pair<int, const char*>> findings;  // room, a part of the finding's text
};

// One database and workstation serve every case. Each case first empties the five rate and
// resident tables and loads its own rows, so one case's findings cannot come from another's rows;
// nothing here posts, so the other tables stay as they are.
TEST(AuditCommandsTest, ThePreviewNamesEachFindingWithItsRoom) {
    test::ScratchDatabase db("AuditFindings");
    test::Workstation station(db);
    const std::string clean =
        test::priceRowsSql({{.room = 101, .type = 1}, {.room = 102, .type = 2}}) + ";";
    const std::string guest101 = test::residentRowsSql({{.room = 101, .pf = 1}}) + ";";
    // Cash rows that repeat the same price give no finding, while disagreeing ones do. A room can
    // carry two findings, the zero charge and its cause, listed in the order the JSON array must
    // hold them.
    const FindingCase cases[] = {
        {"a clean hotel", clean + guest101, {}},
        {"two cash rows that agree",
         clean + guest101 + "INSERT INTO cashsp (roomno, price) VALUES (101, 55.5), (101, 55.5)",
         {}},
        {"a resident room without a Price row",
         clean + guest101 + test::residentRowsSql({{.room = 300, .pf = 2}}),
         {{300, "no Price row"}}},
        {"a charge of zero",
         test::priceRowsSql({{.room = 101, .type = 1, .prices = {0, 80, 90, 100, 110, 120}}}) +
             ";" + guest101,
         {{101, "charged 0"}}},
        {"an agency without a price for the room's type",
         clean +
             "INSERT INTO SpecialPrice (Comp_ID, RoomType, Price1, Price2) VALUES (7, 2, 45, "
             "65);" +
             test::residentRowsSql({{.room = 101, .agency = 7, .pf = 1}}),
         {{101, "charged 0"}, {101, "agency 7 has no price for room type 1"}}},
        {"an agency without any price",
         clean + test::residentRowsSql({{.room = 101, .agency = 8, .pf = 1}}),
         {{101, "agency 8 has no special price at all"}}},
        {"a NULL price for the persons",
         clean + "UPDATE Price SET Price = NULL WHERE Room = 101;" + guest101,
         {{101, "charged 0"}, {101, "the persons price is NULL"}}},
        {"a NULL master price",
         clean + "INSERT INTO mastersp (accno, Price) VALUES (500, NULL);" +
             test::residentRowsSql({{.room = 101, .pf = 1, .masterAccount = 500}}),
         {{101, "charged 0"}, {101, "the master price is NULL"}}},
        {"two cash rows that disagree",
         clean + guest101 + "INSERT INTO cashsp (roomno, price) VALUES (101, 55.5), (101, 60)",
         {{101, "several rows that disagree in cashsp"}}},
        {"two agency rows that disagree",
         clean +
             "INSERT INTO SpecialPrice (Comp_ID, RoomType, Price1, Price2) VALUES (7, 1, 45, "
             "65), (7, 1, 50, 65);" +
             test::residentRowsSql({{.room = 101, .agency = 7, .pf = 1}}),
         {{101, "several rows that disagree in SpecialPrice (agency 7, room type 1)"}}},
    };
    for (const FindingCase& c : cases) {
        SCOPED_TRACE(c.what);
        db.exec(
            "DELETE FROM Price; DELETE FROM TenantD; DELETE FROM cashsp; DELETE FROM mastersp; "
            "DELETE FROM SpecialPrice;" +
            c.sql);
        const auto r = station.run({"--preview", "--format=json"}, kMorningOf14March);
        ASSERT_TRUE(r.finished) << r.describe();
        // Any finding turns the exit code from 0 to 1.
        EXPECT_EQ(r.exitCode, c.findings.empty() ? 0 : 1) << r.describe();
        const QJsonArray findings = jsonOf(r).value("findings").toArray();
        // An ASSERT, so that the indexed loop below never reads past the end of the array.
        ASSERT_EQ(findings.size(), qsizetype(c.findings.size())) << r.describe();
        for (std::size_t i = 0; i < c.findings.size(); ++i) {
            const QJsonObject f = findings[qsizetype(i)].toObject();
            EXPECT_EQ(f.value("room").toInt(), c.findings[i].first) << r.describe();
            // Only a part of the text is compared, so wording around the room and the cause may
            // change without failing the test.
            EXPECT_TRUE(f.value("finding").toString().contains(c.findings[i].second))
                << r.describe();
        }
    }
}

// One database for the whole suite, built and posted once before its first test and deleted after
// its last. Every test reads the same posted hotel, so a test that edits it must put it back, as
// Restore does.
class AuditReportTest : public ::testing::Test {
  protected:
    static void SetUpTestSuite() {
        db = new test::ScratchDatabase("AuditReport");
        db->exec(test::kThreeRoomHotel);
        post14March(*db);
    }
    static void TearDownTestSuite() {
        delete db;
        db = nullptr;
    }
    // Created in SetUpTestSuite and not at static initialisation; null outside the suite's run.
    static test::ScratchDatabase* db;
};

test::ScratchDatabase* AuditReportTest::db = nullptr;

// The report's rooms by number: its fields by name.
std::map<int, QJsonObject> roomsOf(const QJsonObject& report) {
    // Keyed by room number; a room listed twice keeps its last entry.
    std::map<int, QJsonObject> rooms;
    for (const QJsonValue& v : report.value("rooms").toArray())
        rooms[v.toObject().value("room").toInt()] = v.toObject();
    return rooms;
}

// Puts the hotel shared by the suite's tests back as it was when the test ends, however it ends.
class Restore {
  public:
    // The SQL runs in the destructor, so it also runs when a failing ASSERT returns from the test
    // early; copying is deleted so that the statements run exactly once.
    Restore(test::ScratchDatabase& db, std::string sql) : db_(db), sql_(std::move(sql)) {}
    ~Restore() { db_.exec(sql_); }
    Restore(const Restore&) = delete;
    Restore& operator=(const Restore&) = delete;

  private:
    test::ScratchDatabase& db_;
    std::string sql_;
};

// As posted at 14:00, kThreeRoomHotel has invoices of 80 for room 105 and 55.5 for room 201, total
// 135.5. Raising room 105's Price2 to 85 makes the rules now give 85 + 55.5 = 140.5, a difference
// of 5, while room 202 stays uncharged.
TEST_F(AuditReportTest, ShowsAPriceChangedSinceAndMakesALedgerLineOffItsRulesAFinding) {
    test::Workstation station(*db);
    const QStringList report14 = {"--report", "2023-03-14", "--format=json"};
    // Built before either edit, so both are undone even if a check below ends the test.
    const Restore restore(*db,
                          "UPDATE NewDaily SET DEBIT = 55.5 WHERE Room = 201; UPDATE Price SET "
                          "Price2 = 80 WHERE Room = 105");
    db->exec("UPDATE Price SET Price2 = 85 WHERE Room = 105");
    const auto changed = station.run(report14, QStringLiteral("2023-03-20 09:00:00"));
    EXPECT_EQ(changed.exitCode, 0) << changed.describe();
    QJsonObject json = jsonOf(changed);
    EXPECT_EQ(json.value("summary").toObject().value("invoice_total").toDouble(), 135.5);
    EXPECT_EQ(json.value("summary").toObject().value("amount_now_total").toDouble(), 140.5);
    std::map<int, QJsonObject> rooms = roomsOf(json);
    ASSERT_EQ(rooms.size(), 3u) << changed.describe();
    EXPECT_EQ(rooms[105].value("invoice_amount").toDouble(), 80);
    EXPECT_EQ(rooms[105].value("amount_now").toDouble(), 85);
    EXPECT_EQ(rooms[105].value("difference").toDouble(), 5);
    EXPECT_EQ(rooms[201].value("difference").toDouble(), 0);
    EXPECT_EQ(rooms[202].value("charged_now").toBool(), false);
    // A price changed since the posting is reported but is no finding, and the exit code stays 0.
    EXPECT_TRUE(json.value("findings").toArray().isEmpty()) << changed.describe();

    // Setting room 201's ledger debit to 56 makes it differ from its invoice amount 55.5, which
    // gives one finding and exit code 1. The totals in the first line stay 135.5 and 140.5, since
    // they come from the invoices and the rules, not from the ledger.
    db->exec("UPDATE NewDaily SET DEBIT = 56 WHERE Room = 201");
    const auto off = station.run({"--report", "2023-03-14"}, QStringLiteral("2023-03-20 09:00:00"));
    EXPECT_EQ(off.exitCode, 1) << off.describe();
    EXPECT_TRUE(off.out.startsWith(
        "WADRIN REPORT WARNING - 2023-03-14: posted at 14:00:00, 2 rooms charged, total 135.500; "
        "the rules now charge 2 rooms, total 140.500; 1 room with another amount now; 1 "
        "finding(s) | "))
        << off.describe();
    EXPECT_TRUE(off.out.contains(
        "FINDING room 201: the ledger's debit 56.000 is not the invoice amount 55.500"))
        << off.describe();
}

// Each read command's three formats hold the same rooms with the same values under the same
// names, compared as text.
TEST_F(AuditReportTest, TheThreeFormatsOfEachCommandHoldTheSameValues) {
    // Each command runs three times at the same moment, once per format; every run must finish
    // with 0 on the posted suite hotel before the outputs are compared.
    test::Workstation station(*db);
    struct Command {
        QStringList arguments;
        QStringList amounts;  // the fields that the table shows as they are
    };
    const Command commands[] = {
        {{"--check", "2023-03-14"}, {"invoice_amount"}},
        {{"--preview", "2023-03-14"}, {"amount"}},
        {{"--report", "2023-03-14"}, {"amount_now"}},
    };
    for (const Command& c : commands) {
        SCOPED_TRACE(c.arguments.join(' ').toStdString());
        const QString at = QStringLiteral("2023-03-20 09:00:00");
        const auto table = station.run(c.arguments, at);
        const auto csv = station.run(c.arguments + QStringList{"--format=csv"}, at);
        // Here --format and its value are two arguments, while the csv run uses the one-argument
        // form, so both spellings are exercised.
        const auto json = station.run(c.arguments + QStringList{"--format", "json"}, at);
        for (const auto* r : {&table, &csv, &json}) {
            ASSERT_TRUE(r->finished) << r->describe();
            EXPECT_EQ(r->exitCode, 0) << r->describe();
        }
        // Besides the three outputs, it is given the fields that the table prints as they are, so
        // only those are compared as text there.
        test::expectFormatsAgree(table.out, csv.out, json.out, c.amounts);
    }

    // A hotel's folder given with --config, on a workstation without settings of its own.
    QTemporaryDir folders;
    const QString hotel = folders.filePath(QStringLiteral("hotel"));
    test::writeHotelFolder(hotel, test::addressOf(*db));
    test::Workstation bare;
    const auto r = bare.run({"--config", hotel, "--preview", "2023-03-14", "--format=json"},
                            QStringLiteral("2023-03-20 09:00:00"));
    EXPECT_EQ(r.exitCode, 0) << r.describe();
    // The preview of the already-posted date lists rooms 105 and 201 with the suite hotel's
    // charges, so the connection must have come from the folder given with --config.
    EXPECT_EQ(chargesOfPreview(jsonOf(r)), (Charges{{105, {80, 0}}, {201, {55.5, 1}}}));
}

// A read command that cannot tell says UNKNOWN in its first line, the only one, and ends with 3:
// against a server that takes the connection and never answers, bounded by -t, and against a
// port where nothing listens.
TEST(AuditCommandsTest, EndsUnknownWhenItCannotTell) {
    // Accepts connections and never reads or writes, so a client waits until its own time limit.
    QTcpServer silent;  // the kernel takes the connection; nobody ever answers it
    ASSERT_TRUE(silent.listen(QHostAddress::LocalHost));
    const test::ClosedPort closed;
    struct Server {
        const char* what;
        int port;
        QString why;  // how the first line ends
    };
    // The silent server's reason names the -t 1 given below. The closed port's reason is cut at
    // the opening parenthesis, which leaves the rest of the client's error text out of the
    // comparison.
    const Server servers[] = {
        {"a silent server", silent.serverPort(), "no result within 1 second(s) (-t 1)"},
        {"a closed port", closed.port(), "Can't connect to server on '127.0.0.1' ("},
    };
    struct Command {
        QString name;
        QString firstLine;  // up to the reason
    };
    const Command commands[] = {
        {"--check", "WADRIN POSTING UNKNOWN - could not check 2023-03-14: "},
        {"--preview", "WADRIN PREVIEW UNKNOWN - could not tell 2023-03-14: "},
        {"--report", "WADRIN REPORT UNKNOWN - could not tell 2023-03-14: "},
    };
    for (const Server& s : servers) {
        // One address per server; the silent server never answers and the closed port refuses, so
        // these credentials are never checked.
        test::Workstation station(
            test::DatabaseAddress{"127.0.0.1", s.port, "auditor", "secret", "hotel"});
        for (const Command& c : commands) {
            SCOPED_TRACE(std::string(s.what) + " " + c.name.toStdString());
            // The -t 1 bounds each run against the silent server to one second, so the test waits
            // for that limit instead of hanging.
            const auto r = station.run({c.name, "2023-03-14", "-t", "1"}, kMorningOf14March);
            ASSERT_TRUE(r.finished) << r.describe();
            EXPECT_EQ(r.exitCode, 3) << r.describe();
            EXPECT_TRUE(r.out.startsWith(c.firstLine + s.why)) << r.describe();
            // A single newline: the UNKNOWN line is the whole output.
            EXPECT_EQ(r.out.count(u'\n'), 1) << r.describe();
        }
    }
}

}  // namespace
