#pragma once

namespace wadrin {

class Clock;
struct Invocation;

// Runs a headless command of the command line and gives its exit code. Needs a
// QCoreApplication, and no window system.
int runCommand(const Invocation& invocation, const Clock& clock);

}  // namespace wadrin
