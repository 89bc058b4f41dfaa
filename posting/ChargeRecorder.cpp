/*
 * Writes a ChargePlan through the session's statements. Invoice lines go through rowWriter and
 * ledger lines through ledgerWriter; each is built row by row with addRow and sent in one exec.
 * Then one trace step is recorded per planned room through OperationTrace, and finally the tally
 * of charged rooms and amounts is updated. Only rooms with a charge produce invoice and ledger
 * lines, but every planned room gets a trace step. The tally accumulates across write calls until
 * resetTally.
 */
#include "ChargeRecorder.h"

#include "base/Clock.h"
#include "db/Session.h"
#include "posting/ChargePlan.h"
#include "posting/HotelTables.h"
#include "posting/NightRules.h"
#include "trace/OperationTrace.h"

namespace wadrin {

ChargeRecorder::ChargeRecorder(Session& session, const Clock& clock, OperationTrace& trace)
    : session_(session), clock_(clock), trace_(trace) {}

void ChargeRecorder::write(const ChargePlan& plan, DateTimeValue postingDate) {
    writeInvoiceLines(plan, postingDate);
    writeLedgerLines(plan, postingDate);

    std::vector<TraceStep> steps;
    steps.reserve(plan.rooms.size());
    const QString detail = QStringLiteral("For ") + plan.postingDateText;
    for (const PlannedRoom& room : plan.rooms)
        steps.push_back({trace_text::kRoomAction, detail, room.resident.roomText});
    trace_.recordSteps(steps);

    // The tally is updated only after every write has returned, so a write that throws adds
    // nothing to it.
    for (const PlannedRoom& room : plan.rooms) {
        if (!room.charge) continue;
        ++tally_.roomsCharged;
        tally_.invoiceTotal += room.charge->charge.amount;
        tally_.ledgerTotal += room.charge->ledgerDebit;
    }
}

void ChargeRecorder::writeInvoiceLines(const ChargePlan& plan, DateTimeValue postingDate) {
    Statement& q = session_.rowWriter;
    q.reset(u"writing the invoice lines",
            {u"insert into InvDetails "
             u"(DocNo,ROOM,Catagory,SERVICE,Qty,Price,Total,XDate,XTime,ShiftNo,PF,Invoce_No,"
             u"Servcode)",
             u" Values (:X1,:X2,:X3,:X4,:X5,:X6,:X7,:X8,:X9,:X10, :x11, :X12, :x13)"});
    for (const PlannedRoom& room : plan.rooms) {
        if (!room.charge) continue;
        const PlannedCharge& c = *room.charge;
        // DocNo takes the special-price flag from the charge.
        q.param("X1").setInteger(c.charge.specialPriceFlag);
        q.param("X2").setInteger(c.room);
        q.param("X3").setString(hotel_tables::kRoomRentCategory);
        q.param("X4").setString(c.description);
        q.param("X5").setInteger(c.persons);
        q.param("X6").setFloat(c.charge.amount);
        // Price and Total both take the charge amount.
        q.param("X7").setFloat(c.charge.amount);
        q.param("X8").setDate(postingDate);
        // The clock is read for each row, so rows of one batch can carry different seconds.
        q.param("X9").setTime(datetime::wholeSeconds(clock_.time()));
        q.param("X10").setInteger(0);
        q.param("X11").setInteger(c.pf);
        q.param("X12").setInteger(c.invoiceNo);
        q.param("X13").setInteger(hotel_tables::kRoomRentServiceCode);
        q.addRow();
    }
    // When no room has a charge, nothing is executed.
    if (q.rowsAdded() > 0) q.exec();
}

void ChargeRecorder::writeLedgerLines(const ChargePlan& plan, DateTimeValue postingDate) {
    Statement& q = session_.ledgerWriter;
    q.reset(u"writing the ledger lines",
            {u"Insert Into NewDaily ( PF, Invoce_No, Room, ServCode, XDate, Xtime, DocNo, "
             u"CheckedOut, OpID, DEBIT, AgencyID) Values(:X1, :X2,:X3, :X4, :X6,:X7, :X8, :X9, "
             u":X10, :X12, :x13)"});
    for (const PlannedRoom& room : plan.rooms) {
        if (!room.charge) continue;
        const PlannedCharge& c = *room.charge;
        q.param("X1").setInteger(c.pf);
        q.param("X2").setInteger(c.invoiceNo);
        q.param("X3").setInteger(c.room);
        q.param("X4").setInteger(hotel_tables::kRoomRentServiceCode);
        // The posting date itself, not a day-first text round trip that other regional
        // settings would misread.
        q.param("X6").setDate(datetime::datePart(postingDate));
        q.param("X7").setTime(datetime::wholeSeconds(clock_.time()));
        q.param("X8").setInteger(c.charge.specialPriceFlag);
        q.param("X9").setInteger(0);
        q.param("X10").setInteger(0);
        q.param("X12").setFloat(c.ledgerDebit);
        // AgencyID is written as decimal text, so agency 12 becomes "12".
        q.param("X13").setString(QString::number(c.agencyId));
        q.addRow();
    }
    if (q.rowsAdded() > 0) q.exec();
    // After its batch is sent, ledgerWriter is closed; rowWriter is left as it is.
    q.close();
}

}  // namespace wadrin
