#pragma once

#include <QString>
#include <QStringList>

#include "app/settings/ConnectionSettingsFile.h"

namespace wadrin {

class PostingSystem;

// What start-up shows of its work: the window shows it, the service records it.
class StartUpView {
  public:
    virtual ~StartUpView() = default;
    // The server address and user name of the settings file, as soon as they are read.
    virtual void showConnection(const QString& server, const QString& user) = 0;
    // The settings file is missing. The message naming where it was looked for is in standard
    // error and the system log already.
    virtual void reportMissingSettings() = 0;
};

// The program's start-up step: reads the connection settings file, configures and opens the
// connection and writes the start-up trace row. When the file is missing it records so and lets
// the view report it; the start-up row is still tried, on the connection's stored settings.
class StartUp {
  public:
    // placesLookedAt: where the file was looked for, named when it is missing; by default the
    // user's own file and the machine's when the path is the one in effect for the user, else
    // the path alone.
    StartUp(PostingSystem& posting, StartUpView& view,
            QString settingsPath = ConnectionSettingsFile::defaultPath(),
            QStringList placesLookedAt = {});

    // Raises the first error it meets; the caller runs it inside its error guard, and whatever
    // was configured before the error stays.
    void run();

  private:
    void configureFromFile();

    PostingSystem& posting_;
    StartUpView& view_;
    QString settingsPath_;
    QStringList placesLookedAt_;
};

}  // namespace wadrin
