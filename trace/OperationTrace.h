#pragma once

#include <QString>
#include <vector>

namespace wadrin {

class Clock;
class Session;
class Statement;

// One step for the trace: what happened, a detail, and a room number or marker.
struct TraceStep {
    QString Action;
    QString Detail;
    QString RoomNo;
};

// This computer's name, empty when it cannot be read.
QString computerNetName();

// Writes one Traceop row for each notable step: the system's only record of what it did.
class OperationTrace {
  public:
    OperationTrace(Session& session, const Clock& clock);

    void recordStep(const QString& Action, const QString& Detail, const QString& RoomNo);
    // One row for each step, in their order, with one statement for all of them; each row is
    // stamped as recordStep stamps it.
    void recordSteps(const std::vector<TraceStep>& steps);

    // The computer name written into every row from now on; empty until the first posting run
    // passes it in.
    void setComputerName(const QString& name) { computerName_ = name; }
    const QString& computerName() const { return computerName_; }

  private:
    Statement& traceStatement();
    void bindStep(Statement& q, const TraceStep& step);

    Session& session_;
    const Clock& clock_;
    QString computerName_;
};

namespace trace_text {
// The operator of every trace row the poster writes, which tells its rows from the staff's.
inline const QString kOperator = QStringLiteral("Auto");
inline const QString kStartUpAction = QStringLiteral("تشغيل المنظومة");
inline const QString kStartUpDetail = QStringLiteral("تشغيل الايجار الآلي");
inline const QString kPostingStartAction = QStringLiteral("بداية الايجار");
inline const QString kPostingStartDetail = QStringLiteral("البدء في تسجيل الايجار");
inline const QString kRoomAction = QStringLiteral("ايجار آلي");
// The same two words drawn out with tatweel (U+0640): six after the first word's third letter,
// five after the second word's second letter.
inline const QString kSummaryAction = QStringLiteral("ايجــــــار آلـــــي");
inline const QString kNoRoom = QStringLiteral("000");
}  // namespace trace_text

}  // namespace wadrin
