#pragma once

#include <QAction>
#include <QColor>
#include <QLabel>
#include <QMenu>
#include <QPushButton>
#include <QString>
#include <QTimer>
#include <QWidget>
#include <functional>
#include <memory>

#include "posting/PostingSystem.h"
#include "posting/PostingView.h"

namespace wadrin {

// The system's one window: the clock, the version and the last-posting date. It shows the work of
// the posting objects, which the program's entry point owns: while it exists it is their view.
// Closing it only hides it.
class PosterWindow : public QWidget, public PostingView {
    Q_OBJECT

  public:
    explicit PosterWindow(PostingSystem& posting, QWidget* parent = nullptr);
    ~PosterWindow() override;

    PostingSystem& posting() { return posting_; }
    // For the audit windows until they ask the posting objects for the connection settings.

    // Keeps the connection's server and user and shows them in the caption as user@server.
    void showConnection(const QString& server, const QString& user);
    const QString& connectionServer() const { return connectionServer_; }
    const QString& connectionUser() const { return connectionUser_; }

    // Event handlers, each run inside the error guard by the event that raises it.
    void activate();
    void versionLabelClicked();
    // Sets key to 0 to discard it.
    void keyDown(int& key, Qt::KeyboardModifiers shift);
    void closeButtonClicked();
    // Every close request is refused and hides the window.
    bool mayClose();
    void showComputerName();
    void exitRequested();
    void tick();

    // What the night auditor's entries of the menu open: tonight's charges and the posting
    // report, each in a window of its own. Without them the entries do nothing.
    void setAuditOpeners(std::function<void()> tonightsCharges,
                         std::function<void()> postingReport);

    // PostingView
    void setTimerEnabled(bool enabled) override;
    void setPostingColour(bool posting) override;
    void setBusyCursor(bool busy) override;
    void enableCloseButton() override;
    void showClock(const QString& text) override;
    void showLastPostingDate(DateTimeValue date, const QString& text) override;
    void processPendingEvents() override;

    QString computerName;
    QString pc1;
    QString pc2;
    QString pc3;
    QString hotelHeader;

    // Controls, public for tests.
    QLabel* clockLabel = nullptr;
    QLabel* versionLabel = nullptr;
    QLabel* lastPostingCaption = nullptr;
    QLabel* lastPostingLabel = nullptr;
    QPushButton* closeButton = nullptr;
    QMenu* popupMenu = nullptr;
    QAction* minimizeAction = nullptr;
    QAction* menuSeparator = nullptr;
    QAction* restoreAction = nullptr;
    QAction* computerNameAction = nullptr;
    QAction* auditSeparator = nullptr;  // separator before the night auditor's entries
    QAction* tonightsChargesAction = nullptr;
    QAction* postingReportAction = nullptr;
    QAction* exitAction = nullptr;
    QTimer clockTimer;

  protected:
    bool event(QEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

  private:
    void createControls();
    void createMenu();
    void refreshLastPostingDate();
    bool windowItselfHasFocus() const;

    PostingSystem& posting_;
    QString connectionServer_;
    QString connectionUser_;
    bool activated_ = false;
    bool centred_ = false;
    // While the window is hidden its clock is not set on every tick; the last time shown by a
    // tick waits here and is put in when the window shows again.
    bool hidden_ = false;
    QString clockWhileHidden_;
    QColor buttonFace_;
    std::function<void()> openTonightsCharges_;
    std::function<void()> openPostingReport_;
};

}  // namespace wadrin
