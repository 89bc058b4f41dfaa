#pragma once

#include <QAction>
#include <QColor>
#include <QLabel>
#include <QMenu>
#include <QPushButton>
#include <QString>
#include <QTimer>
#include <QWidget>
#include <memory>

#include "db/Session.h"
#include "posting/ChargeRecorder.h"
#include "posting/DailyTrigger.h"
#include "posting/PostingRun.h"
#include "posting/PostingView.h"
#include "posting/RoomRates.h"
#include "trace/OperationTrace.h"

namespace wadrin {

class Clock;

// The system's one window: the clock, the version and the last-posting date. It owns the
// session and the posting objects and wires them together. Closing it only hides it.
class TRateForm : public QWidget, public PostingView {
    Q_OBJECT

  public:
    explicit TRateForm(const Clock& clock, QWidget* parent = nullptr);
    ~TRateForm() override;

    Session& session() { return session_; }
    OperationTrace& trace() { return trace_; }
    RoomRates& rates() { return rates_; }
    ChargeRecorder& charges() { return charges_; }
    PostingRun& run() { return run_; }
    DailyTrigger& trigger() { return trigger_; }

    // Event handlers, each run inside the error guard by the event that raises it.
    void FormActivate();
    void Label1Click();
    // Sets key to 0 to discard it.
    void FormKeyDown(int& key, Qt::KeyboardModifiers shift);
    void B1Click();
    // Every close request is refused and hides the window.
    bool FormCloseQuery();
    void CompName1Click();
    void Exit2Click();
    void Timer1Timer();

    // PostingView
    void setTimerEnabled(bool enabled) override;
    void setPostingColour(bool posting) override;
    void setBusyCursor(bool busy) override;
    void enableCloseButton() override;
    void showClock(const QString& text) override;
    void showLastPostingDate(const QString& text) override;
    void processPendingEvents() override;

    QString GenIP;
    QString GenUser;
    QString PrnComputerRateName;
    QString PrnPC1;
    QString PrnPC2;
    QString PrnPC3;
    QString ThisHotel;

    // Controls, public for tests.
    QLabel* sLabel1 = nullptr;
    QLabel* Label1 = nullptr;
    QLabel* Label2 = nullptr;
    QLabel* Label3 = nullptr;
    QPushButton* B1 = nullptr;
    QMenu* PopupMenu1 = nullptr;
    QAction* N19 = nullptr;
    QAction* N22 = nullptr;
    QAction* N31 = nullptr;
    QAction* CompName1 = nullptr;
    QAction* Exit2 = nullptr;
    QTimer Timer1;

  protected:
    bool event(QEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;
    void showEvent(QShowEvent* event) override;

  private:
    void createControls();
    void createMenu();
    void refreshLastPostingDate();
    bool windowItselfHasFocus() const;

    const Clock& clock_;
    Session session_;
    OperationTrace trace_;
    RoomRates rates_;
    ChargeRecorder charges_;
    PostingRun run_;
    DailyTrigger trigger_;
    bool activated_ = false;
    bool centred_ = false;
    QColor buttonFace_;
};

}  // namespace wadrin
