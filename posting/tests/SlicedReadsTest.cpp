// The preview and the check read a hotel in slices of rooms, as the posting does: read in slices
// of one room and more, they give what they give read whole.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "db/Session.h"
#include "posting/PostingCheck.h"
#include "posting/PostingPreview.h"
#include "support/HotelRows.h"
#include "support/TestDatabase.h"

namespace wadrin {
namespace {

using test::PriceRow;
using test::ResidentRow;
using test::ScratchDatabase;

// Priced rooms below and above 0 and room 0 itself, with rooms in the gaps between them whose
// residents have no Price row (one below the lowest priced room, one above the highest). Room 0
// is shared by two guests; room 8 holds the same resident row twice. On the date, room 1 was
// entered in the morning (no night yet), rooms 4 and 10 in the evening and afternoon (due, but
// after the date was marked), room 5 in the afternoon by a guest whose room was entered at 05:00
// by another; rooms 4 and 5 lie next to each other on the price list.
std::string slicedHotelSql() {
    std::vector<PriceRow> prices;
    for (const int room : {-3, -1, 0, 1, 2, 4, 5, 7, 8, 10})
        prices.push_back({.room = room, .type = 1 + (room + 3) % 2});
    const auto on = [](const char* date, const char* time) {
        return std::pair<std::string, std::string>{date, time};
    };
    struct Guest {
        int room;
        int pf;
        std::pair<std::string, std::string> entered;
        int guestType = 0;
        int persons = 1;
    };
    const Guest guests[] = {
        {-5, 1, on("2023-03-12", "10:00:00")},  // no Price row, below every priced room
        {-3, 2, on("2023-03-12", "10:00:00")},
        {-2, 3, on("2023-03-13", "22:00:00")},  // no Price row
        {-1, 4, on("2023-03-13", "22:00:00"), 0, 2},
        {0, 5, on("2023-03-13", "08:00:00")},
        {0, 6, on("2023-03-11", "08:00:00"), 0, 3},
        {1, 7, on("2023-03-14", "09:30:00")},
        {2, 8, on("2023-03-13", "10:00:00"), 0, 2},
        {2, 9, on("2023-03-13", "03:00:00"), 1},
        {3, 10, on("2023-03-12", "10:00:00")},  // no Price row
        {4, 11, on("2023-03-14", "23:10:00")},
        {5, 12, on("2023-03-14", "13:30:00")},
        {5, 13, on("2023-03-14", "05:00:00"), 1},
        {7, 14, on("2023-03-10", "12:00:00")},
        {8, 15, on("2023-03-13", "20:00:00")},
        {8, 15, on("2023-03-13", "20:00:00")},
        {10, 16, on("2023-03-14", "14:30:00")},
        {11, 17, on("2023-03-12", "10:00:00")},  // no Price row, above every priced room
    };
    std::vector<ResidentRow> rows;
    for (const Guest& g : guests)
        rows.push_back({.room = g.room,
                        .guestType = g.guestType,
                        .pf = g.pf,
                        .persons = g.persons,
                        .enterDate = g.entered.first,
                        .enterTime = g.entered.second,
                        .invoice = 8000 + g.pf});
    return test::priceRowsSql(prices) + ";INSERT INTO cashsp (roomno, price) VALUES (7, 55.5);" +
           test::residentRowsSql(rows) +
           // Marked at 14:00:05: the afternoon and evening entries of the date came after it.
           ";INSERT INTO DailyRate (XDate, XTime) VALUES ('2023-03-14', '14:00:05')";
}

// Each room and finding of a preview as a line, and its totals.
std::vector<std::string> linesOf(const PostingPreview& preview) {
    std::vector<std::string> lines;
    for (const PreviewRoom& r : preview.rooms)
        lines.push_back(std::to_string(r.room) + (r.charged ? " charged " : " not charged ") +
                        std::to_string(r.amount) + " from " + r.source.toStdString() + ", " +
                        std::to_string(r.persons) + " persons, base " +
                        std::to_string(r.basePrice) + ", flag " + std::to_string(r.flag) + ": " +
                        r.reason.toStdString());
    for (const PreviewFinding& f : preview.findings)
        lines.push_back("finding " + std::to_string(static_cast<int>(f.kind)) + " " +
                        f.text.toStdString());
    lines.push_back("charged " + std::to_string(preview.roomsCharged) + " rooms, total " +
                    std::to_string(preview.total));
    return lines;
}

// Each resident room that the check read, and what it judged of the date.
std::vector<std::string> linesOf(const CheckedDates& checked) {
    std::vector<std::string> lines;
    for (const PostingFacts::Resident& r : checked.residents) {
        std::string line = std::to_string(r.room) + " entered " + std::to_string(r.entryDate) +
                           ", earliest " + std::to_string(r.earliestEntry) + ", invoices";
        // Appended piece by piece: GCC 12 at -O3 takes " " + a string for an overlapping copy.
        for (const int invoice : r.invoiceNos) {
            line += ' ';
            line += std::to_string(invoice);
        }
        lines.push_back(line);
    }
    const PostingFindings findings = judgePosting(checked.dates.at(0), checked.residents);
    std::string due = "due";
    for (const int room : findings.dueRooms) {
        due += ' ';
        due += std::to_string(room);
    }
    lines.push_back(due);
    for (const PostingProblem& p : findings.problems)
        lines.push_back("problem " + std::to_string(static_cast<int>(p.kind)) + " room " +
                        std::to_string(p.room));
    return lines;
}

std::vector<int> roomsOf(const PostingPreview& preview) {
    std::vector<int> rooms;
    for (const PreviewRoom& r : preview.rooms) rooms.push_back(r.room);
    return rooms;
}

// The hotel read whole and in slices of one to four priced rooms, so that every gap between two
// neighbours on the price list is a slice boundary at least once. With the rooms below 0 vacant,
// room 0 heads the resident list, which the posting passes over, from whichever slice it is in.
TEST(SlicedReadsTest, ThePreviewAndTheCheckReadInSlicesWhatTheyReadWhole) {
    const DateTimeValue date = datetime::encodeDate(2023, 3, 14);
    struct Hotel {
        const char* what;
        const char* change;
        std::vector<int> previewRooms;  // read whole
        std::vector<int> dueRooms;      // read whole, by the check
    };
    const Hotel hotels[] = {
        {"residents below room 0",
         "",
         {-5, -3, -2, -1, 0, 1, 2, 3, 4, 5, 7, 8, 10, 11},
         {-3, -1, 0, 2, 5, 7, 8}},
        {"room 0 heads the resident list",
         "DELETE FROM TenantD WHERE RoomNo < 0",
         {1, 2, 3, 4, 5, 7, 8, 10, 11},
         {2, 5, 7, 8}},
    };
    for (const Hotel& h : hotels) {
        SCOPED_TRACE(h.what);
        ScratchDatabase db(test::currentTestName());
        db.exec(slicedHotelSql());
        if (*h.change) db.exec(h.change);
        Session session;
        db.configure(session.connection);

        const PostingPreview wholePreview = previewPosting(session, date);
        const CheckedDates wholeCheck = readPostingFacts(session, date, date);
        EXPECT_EQ(roomsOf(wholePreview), h.previewRooms);
        EXPECT_EQ(judgePosting(wholeCheck.dates.at(0), wholeCheck.residents).dueRooms, h.dueRooms);
        for (const int roomsPerSlice : {1, 2, 3, 4}) {
            SCOPED_TRACE(testing::Message() << "slices of " << roomsPerSlice);
            EXPECT_EQ(linesOf(previewPosting(session, date, roomsPerSlice)), linesOf(wholePreview));
            EXPECT_EQ(linesOf(readPostingFacts(session, date, date, roomsPerSlice)),
                      linesOf(wholeCheck));
        }
    }
}

}  // namespace
}  // namespace wadrin
