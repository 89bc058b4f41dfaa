/*
 * Charges one posting date's rent by reading the resident rows of every room that has a price,
 * using only the first row of each room. For that row, rules::isRentDue, given the earliest entry
 * time, decides whether the room is charged. A charge looks up the invoice number and room type. A
 * late run stops if the room already has a rent row for the date. Otherwise the agency, cash and
 * master-account prices are gathered, and one InvDetails row and one NewDaily row are written.
 * Every lookup reuses one statement, so each result must be read before the next lookup starts.
 */
#pragma once

#include "base/Clock.h"
#include "base/Regional.h"
#include "db/Session.h"
#include "posting/NightRules.h"
#include "posting/ResidentRoom.h"
#include "trace/OperationTrace.h"

namespace wadrin::test {

// The posting run as a statement per lookup and per row, room by room: the reference that the
// set-based posting must match row for row. Kept in the tests only.
class PerRoomPosting {
  public:
    // In stored order, a shared room's resident rows come in the order of their first row by
    // ID, where the resident query leaves it to the server.
    PerRoomPosting(Session& session, const Clock& clock, OperationTrace& trace, bool storedOrder)
        : s_(session), clock_(clock), trace_(trace), storedOrder_(storedOrder) {}

    // The computer name is set on the trace before any step is recorded; the date text from the
    // system short-date format is used both in charge descriptions and in trace entries.
    void post(DateTimeValue date) {
        trace_.setComputerName(computerNetName());
        const QString dateText = RegionalSettings::system().shortDate(date);
        Statement& q = s_.inputReader;
        // Only a room's first row is used, so this order decides which resident's agency, PF,
        // occupancy, account and entry date price the whole room.
        if (storedOrder_)
            q.reset(
                {u"Select RoomNo, AgencyID, PF, Single, EnterD, accno From TenantD Where RoomNo "
                 u"in ( Select room from price ) and GuestType=0 group by RoomNo, AgencyID, "
                 u"PF, Single, EnterD, accno order By RoomNo, MIN(ID)"});
        else
            q.reset(
                {u"Select Distinct(RoomNo), AgencyID, PF, Single, EnterD, accno From TenantD "
                 u"Where RoomNo in ( Select room from price )and GuestType=0 order By RoomNo"});
        q.open();
        // Both queries sort by RoomNo, so repeat rows of a room are adjacent and comparing with
        // the last room seen is enough to skip them.
        int previous = 0;
        for (; !q.atEnd(); q.next()) {
            const ResidentRoom r{q.field("RoomNo").asInteger(),
                                 q.field("RoomNo").asString(),
                                 rules::chargedPersons(q.field("Single").asInteger()),
                                 q.field("PF").asInteger(),
                                 q.field("AgencyID").asInteger(),
                                 q.field("accno").asInteger(),
                                 q.field("EnterD").asDateTime()};
            if (r.room == previous) continue;
            previous = r.room;
            if (rules::isRentDue(r.entryDate, date, earliestEntry(r.room)))
                charge(r, basePrice(r.room, r.occupancy), date, dateText);
            // A step is recorded for each distinct room, charged or not.
            trace_.recordStep(trace_text::kRoomAction, QStringLiteral("For ") + dateText,
                              r.roomText);
        }
        // The summary records the statement's row count, which includes the repeat rows skipped
        // above.
        trace_.recordStep(trace_text::kSummaryAction, dateText, QString::number(q.rowCount()));
    }

  private:
    // Resets the shared lookup statement to the given SQL and binds X1. A statement returned by an
    // earlier call is this same object, so its result is gone once this runs again.
    Statement& query(std::initializer_list<QStringView> lines, int x1) {
        Statement& q = lookups_;
        q.reset(lines);
        q.param("X1").setInteger(x1);
        return q;
    }

    // The minimum ETime over all of the room's TenantD rows, whatever their GuestType, is returned
    // as read, unfolded.
    DateTimeValue earliestEntry(int room) {
        return query({u"SELECT min(ETime) as MinTime FROM TenantD WHERE RoomNo=:X1"}, room)
            .firstField("MinTime")
            .asDateTime();
    }

    // A cashsp row for the room wins. Otherwise the Price column that rules::basePriceColumn picks
    // for the person count is read.
    double basePrice(int room, int persons) {
        Statement& cash = query({u"SELECT price From cashsp Where roomno= :X1"}, room);
        cash.open();
        if (!cash.isEmpty()) return cash.field("Price").asFloat();
        return query({u"SELECT Price, Price2, Price3, price4, price5, price6 FROM Price "
                      u"Where Room= :X1"},
                     room)
            .firstField(rules::basePriceColumn(persons))
            .asFloat();
    }

    // Returns nullopt when no row matches, so a missing price stays apart from a price of zero.
    std::optional<double> firstPrice(std::initializer_list<QStringView> lines, int key) {
        Statement& q = query(lines, key);
        q.open();
        if (q.isEmpty()) return std::nullopt;
        return q.field("Price").asFloat();
    }

    void charge(const ResidentRoom& r, double base, DateTimeValue date, const QString& dateText) {
        const int invoiceNo =
            query({u"SELECT Invoce_No as InvNo FROM TenantD Where RoomNo= :X1"}, r.room)
                .firstField("InvNo")
                .asInteger();
        const int kind = query({u"Select RType From Price Where Room= :X1"}, r.room)
                             .firstField("RType")
                             .asInteger();
        // When the clock time counts as late, an existing rent row (ServCode 1) for this room,
        // date and PF ends the charge without writing anything.
        const bool late = rules::isLateEntry(clock_.time());
        if (late) {
            Statement& q = query({u"Select Room From NewDaily Where Room= :X1 and Xdate= :X2 and "
                                  u"PF= :X4 and ServCode= 1"},
                                 r.room);
            q.param("X2").setDate(date);
            q.param("X4").setInteger(r.pf);
            if (q.anyRow()) return;
        }
        // An agency price is looked up only for a nonzero agency that has a SpecialPrice entry,
        // for this room's type, in the column chosen by occupancy.
        rules::FoundPrices found;
        found.base = base;
        if (r.agencyId != 0 &&
            query({u"Select Comp_Name From SpecialPrice Where Comp_ID= :X1"}, r.agencyId)
                .anyRow()) {
            Statement& q = query(
                {u"Select Price1, Price2 From SpecialPrice Where Comp_ID= :X1 AND RoomType =:X2"},
                r.agencyId);
            q.param("X2").setInteger(kind);
            found.agency = q.firstField(rules::agencyPriceColumn(r.occupancy)).asFloat();
        }
        found.cash = firstPrice({u"Select Price From cashsp Where roomno= :X1"}, r.room);
        found.masterAccount =
            firstPrice({u"Select Price From mastersp Where accno= :X1"}, r.masterAccount);
        // rules::chargeFor picks the amount and the special-price flag from the prices found.
        const rules::ChargeAmount c = rules::chargeFor(found);

        // The special-price flag goes in DocNo and the occupancy in Qty. Price and Total both hold
        // the amount, and the time is cut to whole seconds.
        Statement& inv = s_.rowWriter;
        inv.reset(
            {u"insert into InvDetails (DocNo,ROOM,Catagory,SERVICE,Qty,Price,Total,XDate,"
             u"XTime,ShiftNo,PF,Invoce_No,Servcode) Values (:X1,:X2,:X3,:X4,:X5,:X6,:X7,"
             u":X8,:X9,0,:X11,:X12,1)"});
        inv.param("X1").setInteger(c.specialPriceFlag);
        inv.param("X2").setInteger(r.room);
        inv.param("X3").setString(QStringLiteral("ايجار غرفة"));
        inv.param("X4").setString(rules::chargeDescription(late, r.room, dateText));
        inv.param("X5").setInteger(r.occupancy);
        inv.param("X6").setFloat(c.amount);
        inv.param("X7").setFloat(c.amount);
        inv.param("X8").setDate(date);
        inv.param("X9").setTime(datetime::wholeSeconds(clock_.time()));
        inv.param("X11").setInteger(r.pf);
        inv.param("X12").setInteger(invoiceNo);
        inv.exec();

        // The debit is derived from the same amount through rules::ledgerDebit, and the agency ID
        // is stored as text.
        Statement& led = s_.ledgerWriter;
        led.reset(
            {u"Insert Into NewDaily (PF, Invoce_No, Room, ServCode, XDate, Xtime, DocNo, "
             u"CheckedOut, OpID, DEBIT, AgencyID) Values(:X1, :X2, :X3, 1, :X6, :X7, :X8, "
             u"0, 0, :X12, :X13)"});
        led.param("X1").setInteger(r.pf);
        led.param("X2").setInteger(invoiceNo);
        led.param("X3").setInteger(r.room);
        led.param("X6").setDate(date);
        led.param("X7").setTime(datetime::wholeSeconds(clock_.time()));
        led.param("X8").setInteger(c.specialPriceFlag);
        led.param("X12").setFloat(rules::ledgerDebit(c.amount));
        led.param("X13").setString(QString::number(r.agencyId));
        led.exec();
    }

    Session& s_;
    // The per-room lookups, on a statement object of its own.
    Statement lookups_{s_.connection, QStringLiteral("lookups")};
    const Clock& clock_;
    OperationTrace& trace_;
    bool storedOrder_;
};

}  // namespace wadrin::test
