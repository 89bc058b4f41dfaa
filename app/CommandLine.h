#pragma once

#include <QDate>
#include <QString>
#include <QStringList>

namespace wadrin {

// What the program was started to do. Without any of its options it is the poster; with a
// command it runs that command headless and ends with its exit code.
struct Invocation {
    enum class Command { Poster, Help, Version, Check, PostMissed, TestConnection };

    Command command = Command::Poster;
    // The poster started by the desktop's autostart entry.
    bool autostart = false;
    // The date of --check; null for today by the workstation's clock.
    QDate checkDate;
    // A usage error: the program says it and ends with kUsageExitCode.
    QString error;
};

inline constexpr int kUsageExitCode = 2;

// Whether an argument names one of the headless commands. The poster takes its arguments
// as they come (the window system's own, such as -session, among them), so only these switch
// to the strict command line.
bool namesCommand(const QStringList& arguments);

// Whether an argument is --autostart.
bool namesAutostart(const QStringList& arguments);

// The command line, with the program's name first.
Invocation parseCommandLine(const QStringList& arguments);

// The text of --help.
QString helpText();

}  // namespace wadrin
