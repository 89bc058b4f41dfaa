// A posting fits the server it talks to: its executions stay within the server's
// max_allowed_packet, whatever the hotel's size and whichever way the rows go (arrays of
// parameters, or statements of many rows as on a cluster node), and within the wait limit over a
// slow link; a server too small for one row is refused before anything is written. The packet
// limit is the server's global setting, so these tests bring a server of their own.
#include <gtest/gtest.h>

#include <chrono>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "PrivateServer.h"
#include "db/Errors.h"
#include "posting/PostingRecord.h"
#include "posting/PostingSystem.h"
#include "posting/tests/PerRoomPosting.h"
#include "support/FakeClock.h"
#include "support/HotelRows.h"
#include "support/NetworkProxy.h"
#include "support/PostingInternals.h"
#include "support/RecordingView.h"
#include "support/TestDatabase.h"

namespace wadrin::test {
namespace {

const DateTimeValue kDate = datetime::encodeDate(2023, 3, 14);
const char* const kPostedTables[] = {"InvDetails", "NewDaily", "Traceop"};

struct Lines final : PostingRecord {
    QStringList lines;
    void write(Level, const QString& line) override { lines << line; }
    QString all() const { return lines.join(u'\n'); }
};

// A hotel of rooms 101 on, every one with a resident guest whose rent is due: prices by room
// type, one to four persons, agencies and master accounts here and there.
std::string hotelSql(int rooms) {
    std::vector<PriceRow> prices;
    std::vector<ResidentRow> residents;
    for (int i = 0; i < rooms; ++i) {
        const int room = 101 + i;
        prices.push_back({.room = room, .type = 1 + i % 3});
        residents.push_back({.room = room,
                             .agency = i % 7 == 0 ? 1 + i % 5 : 0,
                             .pf = i % 4,
                             .persons = 1 + i % 4,
                             .masterAccount = i % 11 == 0 ? 2 : 0,
                             .invoice = 50000 + i});
    }
    return priceRowsSql(prices) + ";" + residentRowsSql(residents);
}

void pointAt(Connection& connection, const std::string& host, int port, const DatabaseAddress& a) {
    ConnectionSettings s;
    s.server = QString::fromStdString(host);
    s.port = port;
    s.userName = QString::fromStdString(a.user);
    s.password = QString::fromStdString(a.password);
    s.database = QString::fromStdString(a.database);
    connection.configure(s);
}

class ServerLimitsTest : public ::testing::Test {
  protected:
    static void SetUpTestSuite() { server_ = new PrivateServer; }
    static void TearDownTestSuite() {
        delete server_;
        server_ = nullptr;
    }
    static PrivateServer& server() { return *server_; }

    // The rows the posting added to each table after the IDs given, each ID replaced by its
    // place: executions of several rows may leave gaps in the numbering.
    static std::vector<Row> postedRows(const std::vector<std::string>& idsBefore) {
        std::vector<Row> rows;
        for (std::size_t t = 0; t < std::size(kPostedTables); ++t) {
            rows.push_back({kPostedTables[t]});
            int place = 0;
            for (Row& row : server().rows(std::string("SELECT * FROM ") + kPostedTables[t] +
                                          " WHERE ID > " + idsBefore[t] + " ORDER BY ID")) {
                row[0] = std::to_string(++place);
                rows.push_back(std::move(row));
            }
        }
        return rows;
    }
    static std::vector<std::string> lastIds() {
        std::vector<std::string> ids;
        for (const char* table : kPostedTables)
            ids.push_back(
                server().scalar(std::string("SELECT COALESCE(MAX(ID), 0) FROM ") + table));
        return ids;
    }
    static void removePosted() {
        server().exec(
            "DELETE FROM InvDetails; DELETE FROM NewDaily; DELETE FROM Traceop; "
            "DELETE FROM DailyRate");
    }
    static void setPacket(const std::string& size) {
        server().exec("SET GLOBAL max_allowed_packet = " + size);
    }

    static PrivateServer* server_;
};

PrivateServer* ServerLimitsTest::server_ = nullptr;

// Each hotel posted under each packet limit, both ways the rows go, comes out as the per-room
// statements write it, in the fewest executions that fit. The large hotel's invoice lines alone
// are more than 1 MB: at 1 MB its invoice and ledger lines take two executions each and its
// narrower trace rows one; statements of many rows take 4,096 rows at most, so two a table
// whatever the packet; at 4 MB arrays send each table at once, as they do for the small hotel.
TEST_F(ServerLimitsTest, EveryHotelPostsExactlyWithinThePacketLimit) {
    struct Hotel {
        const char* what;
        int rooms;
    };
    struct Cell {
        const char* packet;
        bool arrays;
        int extraExecutionsOfTheLargeHotel;
    };
    const Hotel hotels[] = {{"small hotel", 40}, {"large hotel", 8000}};
    const Cell cells[] = {
        {"1048576", true, 2}, {"4194304", true, 0}, {"1048576", false, 3}, {"4194304", false, 3}};
    const DatabaseAddress a = server().address();
    FixedClock clock;
    clock.set(2023, 3, 14, 14, 0, 5, 250);

    std::map<std::string, std::uint64_t> smallExecutions;
    for (const Hotel& hotel : hotels) {
        SCOPED_TRACE(hotel.what);
        server().exec("DELETE FROM Price; DELETE FROM TenantD; " + hotelSql(hotel.rooms));
        removePosted();
        setPacket("16777216");
        std::vector<std::string> idsBefore = lastIds();
        {
            Session session;
            pointAt(session.connection, a.host, a.port, a);
            OperationTrace trace(session, clock);
            // In one transaction, as the posting: not a commit for each of the thousands of rows.
            session.connection.beginTransaction();
            PerRoomPosting(session, clock, trace, false).post(kDate);
            session.connection.commit();
        }
        const std::vector<Row> expected = postedRows(idsBefore);
        ASSERT_EQ(expected.size(), 3u + 3u * static_cast<std::size_t>(hotel.rooms) + 1u);

        for (const Cell& cell : cells) {
            SCOPED_TRACE(testing::Message()
                         << "max_allowed_packet " << cell.packet
                         << (cell.arrays ? ", arrays" : ", many-row statements"));
            removePosted();
            setPacket(cell.packet);
            idsBefore = lastIds();
            // The way of many-row statements: the server's greeting, changed on its way, says
            // that it takes no arrays of parameters.
            NetworkProxy proxy(a.host, a.port);
            proxy.hideParameterArrays();
            RecordingView view;
            PostingSystem posting(clock, view);
            if (cell.arrays)
                pointAt(test::PostingInternals::connection(posting), a.host, a.port, a);
            else
                pointAt(test::PostingInternals::connection(posting), "127.0.0.1", proxy.port(), a);
            test::PostingInternals::run(posting).chargeRooms(kDate);
            EXPECT_EQ(std::to_string(test::PostingInternals::connection(posting).packetLimit()),
                      cell.packet);

            const std::vector<Row> written = postedRows(idsBefore);
            for (std::size_t i = 0; i < std::min(written.size(), expected.size()); ++i)
                ASSERT_EQ(written[i], expected[i]) << "row " << i;
            ASSERT_EQ(written.size(), expected.size());

            const std::string key = std::string(cell.packet) + (cell.arrays ? "a" : "r");
            const std::uint64_t executions = test::PostingInternals::session(posting).executions();
            if (hotel.rooms < 100)
                smallExecutions[key] = executions;
            else
                EXPECT_EQ(executions, smallExecutions[key] + cell.extraExecutionsOfTheLargeHotel);
        }
    }
    setPacket("16777216");
}

// The least max_allowed_packet that a server takes (1 KB) still takes one row of every statement
// of the posting: the posting goes through in many small executions. A row too large for the
// packet even alone stops its statement before any of its rows is sent, naming the setting and
// the value found.
TEST_F(ServerLimitsTest, TheLeastPacketPostsAndARowTooLargeForItNamesTheSetting) {
    server().exec("DELETE FROM Price; DELETE FROM TenantD; " + hotelSql(40));
    removePosted();
    setPacket("1024");
    const DatabaseAddress a = server().address();
    FixedClock clock;
    clock.set(2023, 3, 14, 14, 0, 5);
    RecordingView view;
    PostingSystem posting(clock, view);
    Lines record;
    posting.setRecord(&record);
    pointAt(test::PostingInternals::connection(posting), a.host, a.port, a);

    EXPECT_EQ(posting.postDate(kDate), PostingOutcome::Posted) << record.all().toStdString();
    EXPECT_EQ(server().scalar("SELECT COUNT(*) FROM InvDetails"), "40");
    EXPECT_GT(test::PostingInternals::session(posting).executions(),
              3u * 40u / 4u);  // a few rows an execution

    removePosted();
    Statement& q = test::PostingInternals::session(posting).ledgerWriter;
    q.reset({u"insert into InvDetails (ROOM, SERVICE) values (:X1, :X2)"});
    for (int room : {101, 102}) {
        q.param("X1").setInteger(room);
        q.param("X2").setString(QString(room == 101 ? 10 : 900, u'x'));
        q.addRow();
    }
    try {
        q.exec();
        ADD_FAILURE() << "a row larger than the packet was sent";
    } catch (const DatabaseError& e) {
        EXPECT_TRUE(e.message().contains(QStringLiteral("its max_allowed_packet is 1024 bytes")))
            << e.what();
    }
    EXPECT_EQ(server().scalar("SELECT COUNT(*) FROM InvDetails"), "0");
    setPacket("16777216");
}

// Over a slow link, with a short wait limit, the posting sizes each execution by the pace that
// the one before it showed: it completes in more, smaller executions than over a fast link,
// where one execution of all the invoice lines would run into the limit and roll back.
TEST_F(ServerLimitsTest, OverASlowLinkThePostingCompletesInSmallerExecutions) {
    constexpr int kRooms = 1000;  // about 145 KB of invoice lines: 1.4 s over this link
    server().exec("DELETE FROM Price; DELETE FROM TenantD; " + hotelSql(kRooms));
    removePosted();
    const DatabaseAddress a = server().address();
    FixedClock clock;
    clock.set(2023, 3, 14, 14, 0, 5);
    RecordingView view;
    const auto post = [&](const std::string& host, int port, Lines& record) {
        auto posting = std::make_unique<PostingSystem>(clock, view);
        posting->setRecord(&record);
        pointAt(test::PostingInternals::connection(*posting), host, port, a);
        test::PostingInternals::connection(*posting).setWaitLimit(std::chrono::seconds(1));
        EXPECT_EQ(posting->postDate(kDate), PostingOutcome::Posted) << record.all().toStdString();
        EXPECT_EQ(server().scalar("SELECT COUNT(*) FROM InvDetails"), std::to_string(kRooms));
        return test::PostingInternals::session(*posting).executions();
    };
    Lines fastRecord;
    const std::uint64_t fast = post(a.host, a.port, fastRecord);
    removePosted();

    NetworkProxy proxy(a.host, a.port);
    proxy.limitBandwidth(100 * 1024);
    Lines record;
    const std::uint64_t slow = post("127.0.0.1", proxy.port(), record);
    EXPECT_EQ(record.lines.size(), 1) << record.all().toStdString();  // posted, nothing else
    EXPECT_GE(slow, fast + 6);  // each table in several executions
}

// A server that stalls in the middle of an execution, longer than the wait limit, however small
// the execution: the posting rolls back, and the record says that an execution ran into the
// limit and what to change.
TEST_F(ServerLimitsTest, AnExecutionThatRunsIntoTheWaitLimitSaysWhatToChange) {
    server().exec("DELETE FROM Price; DELETE FROM TenantD; " + hotelSql(5));
    removePosted();
    server().exec(
        "CREATE TRIGGER stall BEFORE INSERT ON NewDaily FOR EACH ROW BEGIN "
        "IF NEW.Room = 103 THEN DO SLEEP(2); END IF; END");
    const DatabaseAddress a = server().address();
    FixedClock clock;
    clock.set(2023, 3, 14, 14, 0, 5);
    RecordingView view;
    PostingSystem posting(clock, view);
    Lines record;
    posting.setRecord(&record);
    pointAt(test::PostingInternals::connection(posting), a.host, a.port, a);
    test::PostingInternals::connection(posting).setWaitLimit(std::chrono::seconds(1));

    EXPECT_THROW(posting.postDate(kDate), DatabaseError);
    server().exec("DROP TRIGGER stall");
    ASSERT_EQ(record.lines.size(), 1) << record.all().toStdString();
    EXPECT_TRUE(record.lines[0].startsWith(
        QStringLiteral("posting of 2023-03-14 rolled back, nothing of it was written: ")))
        << record.all().toStdString();
    EXPECT_TRUE(record.lines[0].contains(
        QStringLiteral("One execution of 5 rows got no answer within the wait limit of 1 s")))
        << record.all().toStdString();
    EXPECT_TRUE(record.lines[0].contains(
        QStringLiteral("Give the service a longer watchdog interval (WatchdogSec")))
        << record.all().toStdString();
    EXPECT_TRUE(record.lines[0].endsWith(QStringLiteral("(while writing the ledger lines)")))
        << record.all().toStdString();
}

}  // namespace
}  // namespace wadrin::test
