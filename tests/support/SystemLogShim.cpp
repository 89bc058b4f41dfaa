// A stand-in for the system log, preloaded into the program under test beside the faked clock:
// every line the program gives to syslog(3) is appended to the file that WADRIN_SYSLOG_FILE
// names, as "<priority> <identifier>[<pid>]: <text>", and nothing reaches the machine's log.
#include <fcntl.h>
#include <syslog.h>
#include <unistd.h>

#include <algorithm>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>

namespace {

const char* identifier = "";

void append(int priority, const char* format, va_list arguments) {
    const char* path = std::getenv("WADRIN_SYSLOG_FILE");
    if (!path || !*path) return;
    char text[8192];
    std::vsnprintf(text, sizeof text, format, arguments);
    char line[sizeof text + 256];
    const int length = std::snprintf(line, sizeof line, "%d %s[%d]: %s\n", priority & LOG_PRIMASK,
                                     identifier, static_cast<int>(::getpid()), text);
    if (length <= 0) return;
    const int fd = ::open(path, O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0600);
    if (fd < 0) return;
    [[maybe_unused]] const ssize_t written =
        ::write(fd, line, std::min<std::size_t>(static_cast<std::size_t>(length), sizeof line - 1));
    ::close(fd);
}

}  // namespace

extern "C" {

void openlog(const char* ident, int, int) {
    identifier = ident ? ident : "";
}

void closelog() {}

void syslog(int priority, const char* format, ...) {
    va_list arguments;
    va_start(arguments, format);
    append(priority, format, arguments);
    va_end(arguments);
}

void vsyslog(int priority, const char* format, va_list arguments) {
    append(priority, format, arguments);
}

// The checked forms that a build with _FORTIFY_SOURCE calls instead.
void __syslog_chk(int priority, int, const char* format, ...) {
    va_list arguments;
    va_start(arguments, format);
    append(priority, format, arguments);
    va_end(arguments);
}

void __vsyslog_chk(int priority, int, const char* format, va_list arguments) {
    append(priority, format, arguments);
}

}  // extern "C"
