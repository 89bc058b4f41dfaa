// The service's own executable: the poster without a window, as the systemd units start it and as
// `WadrinRate --service` becomes. It links the posting, the database, the settings, the system
// log and Qt Core, and none of the window's libraries, so the process that waits all day between
// postings wakes each second as lightly as a bare timer does.
#include <cstdio>

#include "app/commands/CommandLine.h"
#include "app/service/Service.h"
#include "app/systemlog/ConnectionProtection.h"

int main(int argc, char** argv) {
    const wadrin::Invocation invocation = wadrin::parseCommandLine(wadrin::argumentsOf(argc, argv));
    if (!invocation.error.isEmpty() || invocation.command != wadrin::Invocation::Command::Service) {
        const QByteArray program = QByteArray(argv[0]);
        std::fprintf(stderr,
                     "%s: %s\nUsage: %s [--config DIR] --service\n"
                     "It runs only the service; the window and the commands are WadrinRate's.\n",
                     program.constData(),
                     invocation.error.isEmpty() ? "only --service is run by this program"
                                                : invocation.error.toLocal8Bit().constData(),
                     program.constData());
        return wadrin::kUsageExitCode;
    }
    wadrin::announceConnectionProtection();
    return wadrin::runService(argc, argv, invocation.configFolder);
}
