/*
 * Builds the night auditor's preview of a posting. previewPosting reads the date's inputs slice by
 * slice with the posting's own reader, plans each slice with planCharges at the window's opening
 * time, and hands each slice's plan on to the next slice. addToPreview turns each planned room
 * into a PreviewRoom with a reason, a price source and findings. It then appends resident rooms
 * without a Price row as uncharged rooms, each with a NoPriceRow finding. At the end, rooms and
 * findings are sorted by room.
 */
#include "posting/PostingPreview.h"

#include <QDate>
#include <QStringList>
#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "base/Regional.h"
#include "db/Session.h"
#include "db/Statement.h"
#include "posting/ChargePlan.h"
#include "posting/PostingInputs.h"
#include "posting/PostingReadiness.h"
#include "posting/PostingWindow.h"

namespace wadrin {

namespace {

using Kind = PreviewFinding::Kind;
using datetime::isoDate;

// An entry time as it is stored, a value beyond a day or below zero included: 30:00:00.
QString entryTime(DateTimeValue time) {
    // The time is a fraction of a day, rounded to whole milliseconds and then cut to seconds. For
    // example, 1.25 gives 108000 s and prints "30:00:00", and -0.25 gives -21600 s and prints
    // "-06:00:00". The sign is printed on its own because the parts are taken from the absolute
    // value.
    const long long total = std::llround(time * datetime::kMillisecondsPerDay) / 1000;
    const long long seconds = std::llabs(total);
    return QStringLiteral("%1%2:%3:%4")
        .arg(total < 0 ? QStringLiteral("-") : QString())
        .arg(seconds / 3600, 2, 10, QLatin1Char('0'))
        .arg(seconds / 60 % 60, 2, 10, QLatin1Char('0'))
        .arg(seconds % 60, 2, 10, QLatin1Char('0'));
}

// Why the rules charge the room or not.
QString reasonFor(const PlannedRoom& p, DateTimeValue date) {
    const ResidentRoom& r = p.resident;
    // The dates are compared first. Only for an entry on the date itself does p.due pick between
    // the two texts; the hours in those texts are wording only, and the decision comes from the
    // plan.
    if (r.entryDate < date)
        return QStringLiteral("entered %1, before the date").arg(isoDate(r.entryDate));
    if (r.entryDate > date)
        return QStringLiteral("entry date %1 is after the date; the rules charge it")
            .arg(isoDate(r.entryDate));
    if (!p.due)
        return QStringLiteral(
                   "entered on the date at %1, between 06:00:00 and 13:59:59: no night yet")
            .arg(entryTime(p.earliestEntry));
    return QStringLiteral("entered on the date at %1, outside 06:00:00 to 13:59:59")
        .arg(entryTime(p.earliestEntry));
}

QString sourceOf(const rules::FoundPrices& prices) {
    // The source is named by the first of master, cash and agency that is set, in this order.
    // decidedByNull compares against these same four names.
    if (prices.masterAccount) return QStringLiteral("master");
    if (prices.cash) return QStringLiteral("cash");
    if (prices.agency) return QStringLiteral("agency");
    return QStringLiteral("persons");
}

// Whether the price that decided the charge was NULL.
bool decidedByNull(const PostingInputs& in, const PlannedRoom& p, const QString& source) {
    const ResidentRoom& r = p.resident;
    if (source == QLatin1String("master")) return in.nullMasterPrices.count(r.masterAccount) > 0;
    if (source == QLatin1String("cash")) return in.nullCashPrices.count(r.room) > 0;
    if (source == QLatin1String("agency")) {
        const auto it = in.agencyPrices.find({r.agencyId, p.roomType});
        if (it == in.agencyPrices.end()) return false;
        // An occupancy of 1 reads the one-person flag, and any other occupancy reads the
        // more-persons flag. An agency without a row for the type was charged 0, but not because
        // of a NULL, so the result is false.
        return r.occupancy == 1 ? it->second.onePersonNull : it->second.morePersonsNull;
    }
    const auto it = in.roomPrices.find(r.room);
    // Occupancy is clamped into the six columns: 0 or less reads the one-person column (index 0),
    // and 9 reads the six-person column (index 5).
    return it != in.roomPrices.end() && it->second.nullByPersons[std::clamp(r.occupancy, 1, 6) - 1];
}

// The price tables read for the room whose rows for it disagree.
QStringList disagreeingTables(const PostingInputs& in, const PlannedRoom& p) {
    const ResidentRoom& r = p.resident;
    QStringList tables;
    if (in.disagreeingRoomPrices.count(r.room)) tables << QStringLiteral("Price");
    if (in.disagreeingCashPrices.count(r.room)) tables << QStringLiteral("cashsp");
    if (in.disagreeingMasterPrices.count(r.masterAccount))
        tables << QStringLiteral("mastersp (account %1)").arg(r.masterAccount);
    if (in.disagreeingAgencyPrices.count({r.agencyId, p.roomType}))
        tables << QStringLiteral("SpecialPrice (agency %1, room type %2)")
                      .arg(r.agencyId)
                      .arg(p.roomType);
    return tables;
}

void addFindings(PostingPreview& preview, const PostingInputs& in, const PlannedRoom& p,
                 const PreviewRoom& room) {
    auto add = [&](Kind kind, const QString& text) {
        preview.findings.push_back(
            {kind, room.room, QStringLiteral("room %1: ").arg(room.room) + text});
    };
    const ResidentRoom& r = p.resident;
    if (room.charged && room.amount == 0.0)
        add(Kind::ZeroCharge, QStringLiteral("charged 0 (price from %1)").arg(room.source));
    // A master or cash price overrides the agency. An agency without a price matters only when
    // neither of them decided. The text then depends on the agency: one with other SpecialPrice
    // rows charged 0 for this type, while one without any fell back to the room's per-person
    // price.
    const bool specialPriceDecides =
        room.source == QLatin1String("master") || room.source == QLatin1String("cash");
    if (room.charged && r.agencyId != 0 && !specialPriceDecides &&
        !in.agencyHasPriceFor(r.agencyId, p.roomType))
        add(Kind::AgencyWithoutPrice,
            in.agenciesWithPrices.count(r.agencyId)
                ? QStringLiteral("agency %1 has no price for room type %2: charged its price 0")
                      .arg(r.agencyId)
                      .arg(p.roomType)
                : QStringLiteral("agency %1 has no special price at all: charged the room's own "
                                 "price for %2 person(s)")
                      .arg(r.agencyId)
                      .arg(room.persons));
    if (room.charged && decidedByNull(in, p, room.source))
        add(Kind::NullPrice, QStringLiteral("the %1 price is NULL, charged as 0").arg(room.source));
    // Disagreeing rows are reported only for rooms that are charged.
    if (room.charged) {
        const QStringList tables = disagreeingTables(in, p);
        if (!tables.isEmpty())
            add(Kind::DisagreeingRows,
                QStringLiteral("several rows that disagree in %1; the first one counts")
                    .arg(tables.join(QStringLiteral(", "))));
    }
}

}  // namespace

DateTimeValue previewTimeOfDay() {
    return posting_window::opens();
}

void addToPreview(PostingPreview& preview, const PostingInputs& in, const ChargePlan& plan) {
    for (const PlannedRoom& p : plan.rooms) {
        const ResidentRoom& r = p.resident;
        PreviewRoom room;
        room.room = r.room;
        room.persons = r.occupancy;
        room.agencyId = r.agencyId;
        room.masterAccount = r.masterAccount;
        room.reason = reasonFor(p, in.date);
        room.basePrice = p.basePrice;
        if (p.charge) {
            room.charged = true;
            room.source = sourceOf(p.prices);
            room.amount = p.charge->charge.amount;
            room.flag = p.charge->charge.specialPriceFlag;
            // roomsCharged and total count only charged rooms, summed over every slice.
            ++preview.roomsCharged;
            preview.total += room.amount;
        } else {
            // For a room the plan does not charge, the base price is looked up from the inputs for
            // its occupancy rather than taken from the plan.
            room.basePrice = in.basePriceOf(r.room, r.occupancy);
        }
        addFindings(preview, in, p, room);
        preview.rooms.push_back(std::move(room));
    }
    for (const ResidentRoom& r : in.residentsWithoutPriceRow) {
        PreviewRoom room;
        room.room = r.room;
        room.persons = r.occupancy;
        room.agencyId = r.agencyId;
        room.masterAccount = r.masterAccount;
        room.reason = QStringLiteral("no row in Price: the posting passes the room over");
        preview.findings.push_back(
            {Kind::NoPriceRow, r.room,
             QStringLiteral("room %1: resident, but no Price row: never charged").arg(r.room)});
        preview.rooms.push_back(std::move(room));
    }
}

PostingPreview previewPosting(Session& session, DateTimeValue date, int roomsPerSlice) {
    PostingPreview preview;
    preview.date = datetime::datePart(date);
    // The times at which the date was already posted, if any, are shown beside the plan.
    preview.markerTimes = readMarkerTimes(session, preview.date);

    Statement q(session.connection, QStringLiteral("PostingPreview"));
    PostingInputsReader reader(q);
    const QString postingDate = RegionalSettings::system().shortDate(preview.date);
    ChargePlan before;
    int residentRows = 0;
    for (const RoomRange& slice : reader.slices(roomsPerSlice)) {
        // residentRows counts resident rows of earlier slices. Once it is non-zero, the reader
        // treats the list as having begun before this range, so rows of room 0 are no longer
        // passed over as the head of the list.
        const PostingInputs inputs = reader.read(preview.date, slice, residentRows > 0);
        // Each slice is planned with the previous slice's plan; the first slice gets an empty
        // ChargePlan.
        ChargePlan plan = planCharges(inputs, {previewTimeOfDay(), postingDate}, &before);
        residentRows += plan.residentRows;
        addToPreview(preview, inputs, plan);
        before = std::move(plan);
    }
    const auto byRoom = [](const auto& a, const auto& b) { return a.room < b.room; };
    // The sort is stable, so one room's several findings keep the order in which addFindings added
    // them.
    std::stable_sort(preview.rooms.begin(), preview.rooms.end(), byRoom);
    std::stable_sort(preview.findings.begin(), preview.findings.end(), byRoom);
    return preview;
}

}  // namespace wadrin
