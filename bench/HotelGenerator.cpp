/*
 * Builds a reproducible hotel inside one transaction and counts, as it goes, the HotelFacts that a
 * posting run of the plan's date should reproduce. Seeded choices fill Price, cashsp and TenantD
 * room by room. Agency prices go into SpecialPrice, then master-account prices into mastersp,
 * earlier posting markers into DailyRate and one Info row. Random is the only source of choices,
 * so the order of its calls fixes the whole hotel: adding or moving a draw changes every later
 * room. withoutLookupKeys only rewrites schema text and does not depend on generation.
 */
#include "HotelGenerator.h"

#include <QDate>
#include <algorithm>
#include <cctype>
#include <random>

namespace wadrin::bench {

namespace {

constexpr int kAgencies = 40;               // identifiers 1..40
constexpr int kAgenciesWithPrices = 30;     // 31..40 are named on guests but have no prices
constexpr int kMasterAccounts = 300;        // identifiers 1..300
constexpr int kMasterAccountsPriced = 100;  // 1..100 have a master-account price

// Takes the engine's raw output modulo n instead of a standard distribution, whose results may
// differ between standard libraries; n must be positive.
class Random {
  public:
    explicit Random(unsigned seed) : engine_(seed) {}
    // 0 .. n-1, the same on every platform for the same seed.
    int below(int n) { return static_cast<int>(engine_() % static_cast<unsigned>(n)); }
    // True with chance p in 100: percent(4) holds when below(100) gives 0 to 3.
    bool percent(int p) { return below(100) < p; }
    // Whole units from low to high-1 plus thousandths, so price(40, 140) lies in 40.000 to
    // 139.999; high must exceed low.
    double price(int low, int high) { return low + below(high - low) + below(1000) / 1000.0; }

  private:
    std::mt19937 engine_;
};

Param dateParam(const QDate& d) {
    return Param::date(d.year(), d.month(), d.day());
}

}  // namespace

// Trailing blanks are trimmed and a missing ';' is added so that the first ALTER begins a
// statement of its own instead of running on from the schema's last one.
std::string withoutLookupKeys(const std::string& schema) {
    std::string sql = schema;
    while (!sql.empty() && std::isspace(static_cast<unsigned char>(sql.back()))) sql.pop_back();
    if (!sql.empty() && sql.back() != ';') sql += ';';
    return sql +
           "\nALTER TABLE TenantD DROP KEY RoomNo; ALTER TABLE Price DROP PRIMARY KEY;"
           "ALTER TABLE cashsp DROP KEY roomno; ALTER TABLE mastersp DROP KEY accno;"
           "ALTER TABLE SpecialPrice DROP KEY Comp_ID; ALTER TABLE NewDaily DROP KEY Room";
}

HotelFacts generateHotel(BareConnection& db, const HotelPlan& plan) {
    Random rnd(plan.seed);
    const QDate postingDate(plan.year, plan.month, plan.day);
    HotelFacts facts;

    // Every insert below stays uncommitted until the COMMIT after the Info row.
    db.exec("START TRANSACTION");

    // Prices: every occupied room and one vacant room in eleven.
    BarePrepared price(db,
                       "INSERT INTO Price (Room, RType, Price, Price2, Price3, price4, price5, "
                       "price6, Floor, Remarks) VALUES (?,?,?,?,?,?,?,?,?,?)");
    BarePrepared cash(db, "INSERT INTO cashsp (roomno, price, Notes) VALUES (?,?,?)");
    BarePrepared tenant(
        db,
        "INSERT INTO TenantD (RoomNo, GuestName, GuestType, AgencyID, PF, `Single`, "
        "EnterD, ETime, accno, Invoce_No, Nationality) VALUES (?,?,?,?,?,?,?,?,?,?,?)");

    // Numbers guests across all rooms, so names, PF (100000+serial) and Invoce_No (50000+serial)
    // differ on every TenantD row.
    int serial = 0;
    // Room numbers start at 101 and rise for vacant rooms too; for 11 occupied rooms, 101 to 109
    // give nine, 110 is vacant, and 111 and 112 end the loop.
    int room = 100;
    while (facts.occupiedRooms < plan.occupiedRooms) {
        ++room;
        const int type = 1 + rnd.below(6);
        const double base = rnd.price(40, 140);
        // Six occupancy prices at 1, 1.3, 1.6, 1.9, 2.2 and 2.5 times the base; Floor is room/100,
        // so rooms 101 to 199 lie on floor 1.
        std::vector<Param> p{Param::of(static_cast<long long>(room)),
                             Param::of(static_cast<long long>(type)),
                             Param::of(base),
                             Param::of(base * 1.3),
                             Param::of(base * 1.6),
                             Param::of(base * 1.9),
                             Param::of(base * 2.2),
                             Param::of(base * 2.5),
                             Param::of(static_cast<long long>(room / 100)),
                             Param::of(std::string("generated"))};
        price.execute(p);
        // Drawn before the vacancy test, so vacant rooms can get a cash price and every room uses
        // the same draws.
        const bool hasCashPrice = rnd.percent(4);
        if (hasCashPrice) {
            std::vector<Param> c{Param::of(static_cast<long long>(room)),
                                 Param::of(rnd.price(30, 90)), Param::of(std::string("cash"))};
            cash.execute(c);
        }
        // Room numbers divisible by 11 keep their price rows but get no guests.
        if (room % 11 == 0) continue;  // vacant

        ++facts.occupiedRooms;
        // One guest with chance 60%, two with 30% (75% of the rest), three with 10%.
        const int guests = rnd.percent(60) ? 1 : (rnd.percent(75) ? 2 : 3);
        const bool enteredToday = rnd.percent(6);
        // Either the posting date or 1 to 20 days before it.
        const QDate enterDate =
            enteredToday ? postingDate : postingDate.addDays(-1 - rnd.below(20));
        int earliestSecond = 24 * 3600;
        int firstAgency = 0;
        int firstAccount = 0;
        for (int g = 0; g < guests; ++g) {
            // The first guest is always type 0, so every occupied room has a resident row and
            // counts as processed.
            const int guestType = g == 0 || rnd.percent(70) ? 0 : 1;
            // 0 means no agency; otherwise 1 to 40.
            const int agency = rnd.percent(50) ? 0 : 1 + rnd.below(kAgencies);
            const int account = rnd.percent(70) ? 0 : 1 + rnd.below(kMasterAccounts);
            // A random second of the day, 0 to 86399; the minimum covers every guest of the room,
            // whatever their type.
            const int second = rnd.below(24 * 3600);
            earliestSecond = std::min(earliestSecond, second);
            if (g == 0) {
                firstAgency = agency;
                firstAccount = account;
            }
            ++serial;
            ++facts.tenantRows;
            if (guestType == 0) ++facts.residentRows;
            std::vector<Param> t{Param::of(static_cast<long long>(room)),
                                 Param::of("Guest " + std::to_string(serial)),
                                 Param::of(static_cast<long long>(guestType)),
                                 Param::of(static_cast<long long>(agency)),
                                 Param::of(static_cast<long long>(100000 + serial)),
                                 Param::of(static_cast<long long>(rnd.below(5))),
                                 dateParam(enterDate),
                                 Param::timeOfDay(second / 3600, second / 60 % 60, second % 60),
                                 Param::of(static_cast<long long>(account)),
                                 Param::of(static_cast<long long>(50000 + serial)),
                                 Param::of(std::string("LY"))};
            tenant.execute(t);
        }
        // The first resident row of a room is the one the run uses; all resident rows of a room
        // share their entry date, so which of them comes first does not change the decision.
        const bool due =
            !enteredToday || earliestSecond < 6 * 3600 || earliestSecond > 13 * 3600 + 59 * 60 + 59;
        if (firstAgency != 0) ++facts.agencyRooms;
        if (due) {
            ++facts.chargedRooms;
            if (hasCashPrice) ++facts.cashPriceRooms;
            // Only accounts 1 to 100 receive mastersp rows below, so only they count.
            if (firstAccount >= 1 && firstAccount <= kMasterAccountsPriced)
                ++facts.masterPriceRooms;
        }
    }

    BarePrepared special(db,
                         "INSERT INTO SpecialPrice (Comp_ID, Comp_Name, RoomType, Price1, Price2, "
                         "ValidTill) VALUES (?,?,?,?,?,?)");
    // Agencies 1 to 30, each room type with chance 80%, valid until a year after the posting date.
    for (int agency = 1; agency <= kAgenciesWithPrices; ++agency) {
        for (int type = 1; type <= 6; ++type) {
            if (!rnd.percent(80)) continue;
            const double single = rnd.price(35, 110);
            std::vector<Param> s{Param::of(static_cast<long long>(agency)),
                                 Param::of("Agency " + std::to_string(agency)),
                                 Param::of(static_cast<long long>(type)),
                                 Param::of(single),
                                 Param::of(single * 1.4),
                                 dateParam(postingDate.addYears(1))};
            special.execute(s);
        }
    }

    BarePrepared master(db, "INSERT INTO mastersp (accno, Price, AccName) VALUES (?,?,?)");
    // Every priced account gets a row, with no random skipping.
    for (int account = 1; account <= kMasterAccountsPriced; ++account) {
        std::vector<Param> m{Param::of(static_cast<long long>(account)),
                             Param::of(rnd.price(25, 80)),
                             Param::of("Account " + std::to_string(account))};
        master.execute(m);
    }

    BarePrepared marker(db, "INSERT INTO DailyRate (XDate, XTime) VALUES (?,?)");
    // Fifteen markers at 14:00, from 14 days before the posting date up to the posting date
    // itself.
    for (int back = 14; back >= 0; --back) {  // earlier postings, and the one the trigger wrote
        std::vector<Param> d{dateParam(postingDate.addDays(-back)), Param::timeOfDay(14, 0, 0)};
        marker.execute(d);
    }
    db.exec(
        "INSERT INTO Info (TopHeader, PC1, PC2, PC3, Address, Phone) "
        "VALUES ('Generated Hotel', 'FRONT1', 'FRONT2', 'NIGHT', 'Tripoli', '0')");
    db.exec("COMMIT");
    // Refreshes index statistics of the filled tables after the commit.
    db.exec("ANALYZE TABLE TenantD, Price, cashsp, mastersp, SpecialPrice");
    return facts;
}

}  // namespace wadrin::bench
