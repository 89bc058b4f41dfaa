#include <QApplication>
#include <QSessionManager>

#include "SingleInstance.h"
#include "StartUp.h"
#include "db/Clock.h"
#include "ui/ErrorBox.h"
#include "ui/TRateForm.h"

int main(int argc, char** argv) {
    QApplication app(argc, argv);

    // Before anything else: a second start only brings the running instance forward.
    wadrin::SingleInstance instance;
    if (!instance.tryToRun()) {
        instance.askRunningToComeForward();
        return 0;
    }

    QApplication::setApplicationName(wadrin::kApplicationTitle);
    QApplication::setDesktopFileName(QStringLiteral("wadrin-rate"));
    // Closing the window only hides it; the program goes on posting without a window.
    QApplication::setQuitOnLastWindowClosed(false);
    // The session manager's question at log-off or shut-down is answered no: closing never ends
    // the poster.
    QObject::connect(&app, &QGuiApplication::commitDataRequest,
                     [](QSessionManager& manager) { manager.cancel(); });

    wadrin::SystemClock clock;
    wadrin::TRateForm form(clock);
    QObject::connect(&instance, &wadrin::SingleInstance::comeForwardRequested, &form,
                     [&form] { wadrin::comeForward(form); });

    wadrin::StartUp startUp(form);
    wadrin::guarded([&] { startUp.FormCreate(); });

    form.show();
    app.exec();
    return 0;
}
