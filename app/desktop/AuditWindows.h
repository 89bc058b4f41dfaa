#pragma once

#include <QPointer>

#include "app/desktop/AuditWindow.h"

class QCoreApplication;

namespace wadrin {

class PosterWindow;

// The night auditor's windows of the poster's window: its menu's entries open tonight's charges
// and the posting report beside it, each read with the connection settings the window posts
// with. An entry whose window is open brings it forward. The windows close with this object.
class AuditWindows {
  public:
    AuditWindows(PosterWindow& form, const Clock& clock);
    ~AuditWindows();
    AuditWindows(const AuditWindows&) = delete;
    AuditWindows& operator=(const AuditWindows&) = delete;

    // The window of the kind, opened now or brought forward.
    AuditWindow* open(AuditKind kind);
    AuditWindow* window(AuditKind kind) const;

  private:
    PosterWindow& form_;
    const Clock& clock_;
    QPointer<AuditWindow> charges_;
    QPointer<AuditWindow> report_;
};

// The desk's language: the translation of the system locale's language, when one is shipped,
// for the texts of the poster's window and its reports. True when one was installed.
bool installDeskTranslation(QCoreApplication& app);

}  // namespace wadrin
