#include "StartUp.h"

#include <utility>

#include "DatabaseSetting.h"
#include "SettingsInEffect.h"
#include "trace/OperationTrace.h"
#include "ui/ErrorBox.h"
#include "ui/TRateForm.h"

namespace wadrin {

StartUp::StartUp(TRateForm& form, QString settingsPath)
    : form_(form), settingsPath_(std::move(settingsPath)) {}

void StartUp::FormCreate() {
    // The connection's stored password and TLS settings: also what a statement uses when it opens
    // a connection that start-up did not configure.
    ConnectionSettings& stored = form_.session().MyConnection1.settings();
    stored.password = databasePassword();
    stored.tls = databaseTlsSettings();

    if (ConnectionSettingsFile(settingsPath_).exists())
        configureFromFile();
    else
        reportMissingFile();

    form_.posting().trace().Register_Step_in_Trace_File(
        trace_text::kStartUpAction, trace_text::kStartUpDetail, trace_text::kNoRoom);
}

void StartUp::configureFromFile() {
    ConnectionSettingsFile file(settingsPath_);
    file.open();
    const QString server = file.readLine();
    const QString user = file.readLine();
    form_.showConnection(server, user);
    for (int unused = 3; unused <= 6; ++unused) file.readLine();
    const QString databaseLine = file.readLine();
    const QString portLine = file.readLine();
    file.close();

    Connection& connection = form_.session().MyConnection1;
    ConnectionSettings settings = connection.settings();
    settings.server = server;
    settings.userName = user;
    settings.password = databasePassword();
    settings.tls = databaseTlsSettings();
    settings.database = databaseFromLine(databaseLine);
    // A port that is not a number leaves the connection configured up to it.
    connection.configure(settings);
    settings.port = portFromLine(portLine);
    connection.configure(settings);
    connection.open();
}

// The program ends: no tick runs any more, not even while the message waits for its OK. The end
// takes effect once the event loop runs and an error shown meanwhile (the start-up row, on a
// connection that nothing configured) has been confirmed, so that it can be read.
void StartUp::reportMissingFile() {
    form_.setTimerEnabled(false);
    showMessageBox(kMissingSettingsFileText);
    exitOnceErrorBoxIsConfirmed(0);
}

}  // namespace wadrin
