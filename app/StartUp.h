#pragma once

#include <QString>

#include "ConnectionSettingsFile.h"

namespace wadrin {

class TRateForm;

// The creation step of the main window: reads the connection settings file, configures and opens
// the connection and writes the start-up trace row. When the file is missing it says so and asks
// the program to end as soon as its event loop starts.
class StartUp {
  public:
    explicit StartUp(TRateForm& form, QString settingsPath = ConnectionSettingsFile::defaultPath());

    // Raises the first error it meets; the caller runs it inside the error guard, and whatever
    // was configured before the error stays.
    void FormCreate();

  private:
    void configureFromFile();
    void reportMissingFile();

    TRateForm& form_;
    QString settingsPath_;
};

}  // namespace wadrin
