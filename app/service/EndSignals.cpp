/*
 * Turns SIGTERM, SIGINT and SIGHUP into Qt signals through a socket pair: the handler writes the
 * signal number as one byte into one end, and a socket notifier on the other end wakes readSignal
 * on the event loop, which emits endRequested or reloadRequested. The handler also arms alarm, so
 * a loop that has not ended within the grace seconds is ended by SIGALRM. Its state is file-level,
 * shared by every instance. On non-Unix builds nothing is installed.
 */
#include "app/service/EndSignals.h"

#ifdef Q_OS_UNIX
#include <signal.h>
#include <sys/socket.h>
#include <unistd.h>

#include <QSocketNotifier>
#endif

namespace wadrin {

#ifdef Q_OS_UNIX

namespace {

// The write end is used by the signal handler, the read end by the event loop.
int signalPipe[2] = {-1, -1};

const int kEndSignals[] = {SIGTERM, SIGINT, SIGHUP};

// Set by the constructor and read by the handler; hangUpReloads is sig_atomic_t because the
// handler reads it.
unsigned graceSeconds = EndSignals::kGraceSeconds;
volatile sig_atomic_t hangUpReloads = 0;

extern "C" void onEndSignal(int number) {
    const unsigned char byte = static_cast<unsigned char>(number);
    [[maybe_unused]] const ssize_t written = ::write(signalPipe[0], &byte, 1);
    // SIGALRM keeps its default action, which ends the process.
    if (number != SIGHUP || !hangUpReloads) ::alarm(graceSeconds);
}

QString signalName(int number) {
    switch (number) {
        case SIGTERM:
            return QStringLiteral("SIGTERM");
        case SIGINT:
            return QStringLiteral("SIGINT");
        case SIGHUP:
            return QStringLiteral("SIGHUP");
        default:
            return QStringLiteral("signal %1").arg(number);
    }
}

}  // namespace

EndSignals::EndSignals(unsigned grace, HangUp hangUp, QObject* parent) : QObject(parent) {
    graceSeconds = grace;
    hangUpReloads = hangUp == HangUp::Reloads;
    // If the pair cannot be made, no handler is installed and notifier_ stays null, so the
    // destructor skips its cleanup.
    if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, signalPipe) != 0) return;
    notifier_ = new QSocketNotifier(signalPipe[1], QSocketNotifier::Read, this);
    connect(notifier_, &QSocketNotifier::activated, this, &EndSignals::readSignal);

    struct sigaction action {};
    action.sa_handler = onEndSignal;
    sigemptyset(&action.sa_mask);
    // SA_RESTART resumes interrupted system calls instead of failing them with EINTR.
    action.sa_flags = SA_RESTART;
    for (int number : kEndSignals) ::sigaction(number, &action, nullptr);
}

EndSignals::~EndSignals() {
    if (!notifier_) return;
    struct sigaction action {};
    action.sa_handler = SIG_DFL;
    for (int number : kEndSignals) ::sigaction(number, &action, nullptr);
    delete notifier_;
    ::close(signalPipe[0]);
    ::close(signalPipe[1]);
    signalPipe[0] = signalPipe[1] = -1;
}

void EndSignals::readSignal() {
    unsigned char byte = 0;
    // One byte per activation; bytes still waiting keep the notifier active for the next call.
    if (::read(signalPipe[1], &byte, 1) != 1) return;
    if (byte == SIGHUP && hangUpReloads)
        emit reloadRequested();
    else
        emit endRequested(signalName(byte));
}

#else

EndSignals::EndSignals(unsigned, HangUp, QObject* parent) : QObject(parent) {}
EndSignals::~EndSignals() = default;
void EndSignals::readSignal() {}

#endif

}  // namespace wadrin
