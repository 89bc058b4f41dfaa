// A TCP proxy that passes every chunk of bytes on after a delay, in both directions, as a slow
// link does (a VPN to a distant server): for scripts that put a real program or service behind
// such a link. Prints the port it listens on (127.0.0.1), then serves until SIGTERM or SIGINT.
//   wadrin_delay_proxy SERVER_HOST SERVER_PORT DELAY_MS
#include <signal.h>

#include <chrono>
#include <cstdio>
#include <exception>
#include <string>

#include "support/NetworkProxy.h"

int main(int argc, char** argv) {
    if (argc != 4) {
        std::fprintf(stderr, "usage: %s SERVER_HOST SERVER_PORT DELAY_MS\n", argv[0]);
        return 2;
    }
    sigset_t ends;
    sigemptyset(&ends);
    sigaddset(&ends, SIGTERM);
    sigaddset(&ends, SIGINT);
    // Blocked before the proxy's thread starts, so that only the wait below takes them.
    pthread_sigmask(SIG_BLOCK, &ends, nullptr);
    try {
        wadrin::test::NetworkProxy proxy(argv[1], std::stoi(argv[2]));
        proxy.delayEachPacket(std::chrono::milliseconds(std::stoi(argv[3])));
        std::printf("%d\n", proxy.port());
        std::fflush(stdout);
        int signal = 0;
        sigwait(&ends, &signal);
    } catch (const std::exception& e) {
        std::fprintf(stderr, "%s: %s\n", argv[0], e.what());
        return 1;
    }
    return 0;
}
