#include "app/startup/StartUp.h"

#include <utility>

#include "app/settings/SettingsInEffect.h"
#include "app/systemlog/SystemLog.h"
#include "posting/PostingSystem.h"

namespace wadrin {

StartUp::StartUp(PostingSystem& posting, StartUpView& view, QString settingsPath,
                 QStringList placesLookedAt)
    : posting_(posting),
      view_(view),
      settingsPath_(std::move(settingsPath)),
      placesLookedAt_(placesLookedAt.isEmpty() ? settingsPlacesLookedAt(settingsPath_)
                                               : std::move(placesLookedAt)) {}

void StartUp::run() {
    // The connection's stored password and TLS settings, read once: also what a statement uses
    // when it opens a connection that start-up did not configure.
    ConnectionSettings stored = posting_.connectionSettings();
    takeStoredSettings(stored);
    posting_.configure(stored);

    if (ConnectionSettingsFile(settingsPath_).exists()) {
        configureFromFile();
    } else {
        system_log::record(system_log::Level::Error, missingSettingsFileMessage(placesLookedAt_));
        view_.reportMissingSettings();
    }

    posting_.traceStartUp();
}

void StartUp::configureFromFile() {
    const SettingsLines lines = readSettingsLines(settingsPath_);
    view_.showConnection(lines.server, lines.user);

    // The password and TLS settings are the stored ones. A port that is not a number leaves the
    // connection configured up to it.
    ConnectionSettings settings = posting_.connectionSettings();
    try {
        takeSettingsLines(lines, settings);
    } catch (...) {
        posting_.configure(settings);
        throw;
    }
    posting_.connect(settings);
}

}  // namespace wadrin
