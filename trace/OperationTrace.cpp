/*
 * Writes trace rows into Traceop through the session's rowWriter statement. traceStatement resets
 * that statement with the insert text for every call, so it never depends on what the statement
 * last held. bindStep fills the eight parameters from one step, two clock readings and the stored
 * computer name. recordStep binds and executes a single row. recordSteps binds each step and adds
 * it as a row, then executes once.
 */
#include "OperationTrace.h"

#include <QSysInfo>

#include "base/Clock.h"
#include "db/Session.h"

namespace wadrin {

QString computerNetName() {
    return QSysInfo::machineHostName();
}

OperationTrace::OperationTrace(Session& session, const Clock& clock)
    : session_(session), clock_(clock) {}

void OperationTrace::recordStep(const QString& Action, const QString& Detail,
                                const QString& RoomNo) {
    Statement& q = traceStatement();
    bindStep(q, {Action, Detail, RoomNo});
    q.exec();
}

void OperationTrace::recordSteps(const std::vector<TraceStep>& steps) {
    // An empty list returns before the statement is touched, so nothing is reset or executed.
    if (steps.empty()) return;
    Statement& q = traceStatement();
    for (const TraceStep& step : steps) {
        bindStep(q, step);
        q.addRow();
    }
    q.exec();
}

Statement& OperationTrace::traceStatement() {
    Statement& q = session_.rowWriter;
    q.reset(u"writing the operation trace",
            {u"Insert into Traceop (Operator, XDate, XTime, Operation, Details, PC, RoomNo,PF) "
             u"Values(:X1,:X2,:X3,:X4,:X5,:X6,:X7,:X8)"});
    return q;
}

void OperationTrace::bindStep(Statement& q, const TraceStep& step) {
    q.param("X1").setString(trace_text::kOperator);
    // Two readings of the clock, the date first.
    q.param("X2").setDate(clock_.date());
    q.param("X3").setTime(clock_.time());
    q.param("X4").setString(step.Action);
    q.param("X5").setString(step.Detail);
    // Empty until setComputerName is called, so rows written earlier carry an empty PC.
    q.param("X6").setString(computerName_);
    q.param("X7").setString(step.RoomNo);
    q.param("X8").setInteger(0);
}

}  // namespace wadrin
