#include "StartUp.h"

#include <QCoreApplication>
#include <QMetaObject>
#include <utility>

#include "PasswordSetting.h"
#include "trace/OperationTrace.h"
#include "ui/ErrorBox.h"
#include "ui/TRateForm.h"

namespace wadrin {

StartUp::StartUp(TRateForm& form, QString settingsPath)
    : form_(form), settingsPath_(std::move(settingsPath)) {}

void StartUp::FormCreate() {
    // The connection's stored password: also what a statement uses when it opens a connection
    // that start-up did not configure.
    form_.session().MyConnection1.settings().password = databasePassword();

    if (ConnectionSettingsFile(settingsPath_).exists())
        configureFromFile();
    else
        reportMissingFile();

    form_.trace().Register_Step_in_Trace_File(trace_text::kStartUpAction,
                                              trace_text::kStartUpDetail, trace_text::kNoRoom);
}

void StartUp::configureFromFile() {
    ConnectionSettingsFile file(settingsPath_);
    file.open();
    form_.GenIP = file.readLine();
    form_.GenUser = file.readLine();
    form_.setWindowTitle(form_.GenUser + u'@' + form_.GenIP);
    for (int unused = 3; unused <= 6; ++unused) file.readLine();
    const QString databaseLine = file.readLine();
    const QString portLine = file.readLine();
    file.close();

    Connection& connection = form_.session().MyConnection1;
    ConnectionSettings& settings = connection.settings();
    settings.server = form_.GenIP;
    settings.userName = form_.GenUser;
    settings.password = databasePassword();
    settings.database = databaseFromLine(databaseLine);
    settings.port = portFromLine(portLine);
    connection.open();
}

void StartUp::reportMissingFile() {
    showMessageBox(QStringLiteral("wadrinIP File does not exist"));
    // Queued, so the end takes effect once the event loop runs. exit() rather than quit(): quit()
    // first asks the windows to close, which the main window refuses (it only hides), and the end
    // would be cancelled.
    QMetaObject::invokeMethod(
        QCoreApplication::instance(), [] { QCoreApplication::exit(0); }, Qt::QueuedConnection);
}

}  // namespace wadrin
