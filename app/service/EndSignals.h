#pragma once

#include <QObject>
#include <QString>

class QSocketNotifier;

namespace wadrin {

// Turns the signals that ask a process to end (SIGTERM, SIGINT, SIGHUP) into an orderly end of
// the event loop, so that the end is recorded and a posting under way can finish. A process that
// has not ended a few seconds after the signal (a statement waiting on a silent server) ends
// then, as it would have at once without this. A daemon takes SIGHUP as the request to read its
// settings again instead: then it ends nothing and arms no forced end.
class EndSignals : public QObject {
    Q_OBJECT

  public:
    // Seconds between the signal and the forced end, unless given.
    static constexpr unsigned kGraceSeconds = 3;

    enum class HangUp { Ends, Reloads };

    explicit EndSignals(unsigned graceSeconds = kGraceSeconds, HangUp hangUp = HangUp::Ends,
                        QObject* parent = nullptr);
    ~EndSignals() override;

  signals:
    // Delivered on the event loop; the name is "SIGTERM", "SIGINT" or "SIGHUP".
    void endRequested(const QString& signalName);
    // SIGHUP, with HangUp::Reloads; delivered on the event loop.
    void reloadRequested();

  private:
    void readSignal();

    QSocketNotifier* notifier_ = nullptr;
};

}  // namespace wadrin
