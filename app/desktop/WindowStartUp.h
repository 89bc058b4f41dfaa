#pragma once

#include "app/startup/StartUp.h"

namespace wadrin {

class PosterWindow;

// Start-up as the window shows it: the connection in the caption; a missing settings file in a
// plain message box, after which the program ends as soon as its event loop runs.
class WindowStartUp final : public StartUpView {
  public:
    explicit WindowStartUp(PosterWindow& form) : form_(form) {}
    void showConnection(const QString& server, const QString& user) override;
    void reportMissingSettings() override;

  private:
    PosterWindow& form_;
};

}  // namespace wadrin
