#pragma once

#include <QString>
#include <QtGlobal>

namespace wadrin {

// Watches the window system's start while the poster's QApplication is made. Qt ends a start
// that finds no display or no platform plugin through its fatal message, which aborts with a
// core dump; watched, that end becomes one line on standard error and in the system log, naming
// the poster without a window, and exit code 1. Qt's messages about its platform are held back
// meanwhile and given on once the start succeeded.
class WindowSystemStart {
  public:
    WindowSystemStart();
    ~WindowSystemStart();
    WindowSystemStart(const WindowSystemStart&) = delete;
    WindowSystemStart& operator=(const WindowSystemStart&) = delete;

    // The QApplication is made: the held messages go on, and the watch ends.
    void opened();

    // The line said when the window system cannot be started, for Qt's fatal message and the
    // first platform message held before it (empty when there is none).
    static QString failureText(const QString& fatalMessage, const QString& firstPlatformMessage);

  private:
    bool watching_ = true;
};

}  // namespace wadrin
