// What a posting writes into the database and what the window shows, under the regional settings
// of the workstation that runs this test (ctest runs it once per locale, with LC_ALL set): the
// locale's date and time patterns, digits 0 to 9 only, no '?' from characters that the database's
// code page lacks and no bidirectional marks.
#include <gtest/gtest.h>

#include <QLocale>
#include <QString>
#include <cstdlib>
#include <map>
#include <string>

#include "support/FakeClock.h"
#include "support/HotelRows.h"
#include "support/PostingInternals.h"
#include "support/TemporaryHome.h"
#include "support/TestDatabase.h"
#include "ui/PosterWindow.h"

namespace wadrin {
namespace {

const auto* const kHome = ::testing::AddGlobalTestEnvironment(new test::TemporaryHomeEnvironment);

// What a workstation of the locale writes for 14 March 2023 and shows for 14:00:00, as bytes of
// the database's code page (Windows-1256) and as the clock's text.
struct Expected {
    std::string date;
    QString clock;
};

const std::map<std::string, Expected> kByLocale = {
    {"en_GB", {"14/03/2023", u"14:00:00"_qs}}, {"en_US", {"3/14/23", u"2:00:00 PM"_qs}},
    {"de_DE", {"14.03.23", u"14:00:00"_qs}},   {"ar_SA", {"14/3/2023", u"2:00:00 \u0645"_qs}},
    {"fa_IR", {"2023/3/14", u"14:00:00"_qs}},
};

// "ايجار غرفة رقم" and "ليوم " of the invoice line's description, in Windows-1256.
const std::string kRoomRentNumber = "\xC7\xED\xCC\xC7\xD1 \xDB\xD1\xDD\xC9 \xD1\xDE\xE3";
const std::string kForDay = "\xE1\xED\xE6\xE3 ";

std::string unhex(const std::string& hex) {
    std::string bytes;
    for (std::size_t i = 0; i + 1 < hex.size(); i += 2)
        bytes.push_back(static_cast<char>(std::stoi(hex.substr(i, 2), nullptr, 16)));
    return bytes;
}

// The locale's name as ctest passes it, "ar_SA" of "ar_SA.UTF-8".
std::string localeOfThisRun() {
    const char* all = std::getenv("LC_ALL");
    std::string name = all ? all : "";
    return name.substr(0, name.find('.'));
}

void expectPlainBytes(const std::string& bytes) {
    EXPECT_EQ(bytes.find('?'), std::string::npos) << bytes;
    // Left-to-right and right-to-left marks in Windows-1256.
    EXPECT_EQ(bytes.find_first_of("\xFD\xFE"), std::string::npos) << bytes;
}

void expectPlainText(const QString& text) {
    for (QChar c : text) {
        if (c.isDigit()) {
            EXPECT_TRUE(c >= u'0' && c <= u'9') << text.toStdString();
        }
        EXPECT_NE(c.category(), QChar::Other_Format) << text.toStdString();
    }
}

TEST(LocaleTexts, PostingAndWindowWritePlainDigitsInTheLocalePattern) {
    const std::string locale = localeOfThisRun();
    ASSERT_EQ(QLocale::system().name().toStdString(), locale);
    ASSERT_TRUE(kByLocale.count(locale)) << "no expected texts for " << locale;
    const Expected& expected = kByLocale.at(locale);

    test::ScratchDatabase db(test::currentTestName());
    db.exec(test::priceRowsSql({{.room = 105, .prices = {50, 80}}}) + ";" +
            test::residentRowsSql({{.room = 105, .persons = 2, .invoice = 1050}}));

    test::FixedClock clock;
    clock.set(2023, 3, 14, 14, 0, 0);
    PostingSystem posting(clock);
    PosterWindow form(posting);
    form.clockTimer.stop();
    test::useDatabase(form.posting(), db);

    // The tick at 14:00:00 shows the time, posts the date and shows it as the last posting.
    form.tick();
    EXPECT_EQ(form.clockLabel->text().toStdString(), expected.clock.toStdString());
    EXPECT_EQ(form.lastPostingLabel->text().toStdString(), expected.date);

    const auto trace = db.rows("SELECT HEX(Details), RoomNo FROM Traceop ORDER BY ID");
    ASSERT_EQ(trace.size(), 3u);  // posting start, room 105, summary
    EXPECT_EQ(unhex(trace[1][0]), "For " + expected.date);
    EXPECT_EQ(trace[1][1], "105");
    EXPECT_EQ(unhex(trace[2][0]), expected.date);
    EXPECT_EQ(trace[2][1], "1");

    const auto invoice = db.rows("SELECT HEX(SERVICE) FROM InvDetails");
    ASSERT_EQ(invoice.size(), 1u);
    EXPECT_EQ(unhex(invoice[0][0]), kRoomRentNumber + " 105 " + kForDay + expected.date);

    // The moments stored in date and time columns do not follow the locale.
    for (const std::string table : {"InvDetails", "NewDaily", "DailyRate"})
        EXPECT_EQ(db.rows("SELECT XDate, XTime FROM " + table),
                  (std::vector<test::Row>{
                      {"2023-03-14", table == "DailyRate" ? "14:00:00.000" : "14:00:00"}}))
            << table;

    for (const auto& row : db.rows("SELECT HEX(Details) FROM Traceop UNION ALL "
                                   "SELECT HEX(SERVICE) FROM InvDetails"))
        expectPlainBytes(unhex(row[0]));

    // The activation reads the last-posting date again; the clock goes on with other times.
    form.activate();
    EXPECT_EQ(form.lastPostingLabel->text().toStdString(), expected.date);
    for (int hour : {0, 9, 12, 23}) {
        clock.set(2023, 3, 14, hour, 59, 58);
        form.tick();
        expectPlainText(form.clockLabel->text());
    }
    expectPlainText(form.lastPostingLabel->text());
}

}  // namespace
}  // namespace wadrin
