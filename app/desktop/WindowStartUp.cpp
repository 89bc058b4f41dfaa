#include "app/desktop/WindowStartUp.h"

#include "app/settings/SettingsInEffect.h"
#include "ui/ErrorBox.h"
#include "ui/PosterWindow.h"

namespace wadrin {

void WindowStartUp::showConnection(const QString& server, const QString& user) {
    form_.showConnection(server, user);
}

// The program ends: no tick runs any more, not even while the message waits for its OK. The end
// takes effect once the event loop runs and an error shown meanwhile (the start-up row, on a
// connection that nothing configured) has been confirmed, so that it can be read.
void WindowStartUp::reportMissingSettings() {
    form_.setTimerEnabled(false);
    showMessageBox(kMissingSettingsFileText);
    exitOnceErrorBoxIsConfirmed(0);
}

}  // namespace wadrin
