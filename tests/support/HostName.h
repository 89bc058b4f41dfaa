#pragma once

#include <limits.h>
#include <unistd.h>

#include <string>

namespace wadrin::test {

// The host name that the tests registered with wadrin_add_test(... HOST_NAME) run under:
// ctest starts them in a UTS namespace of their own (under_host_name.sh). Programs that such a
// test starts inherit it.
inline const std::string kTestHostName = WADRIN_TEST_HOST_NAME;

// The host name this process runs under, read with gethostname(2), not with the call that the
// program makes: kTestHostName under ctest, the machine's own name where the namespace is not
// allowed or the test was started without ctest. Tests compare the computer name with it, so that
// they check it, and everything else, either way.
inline std::string hostNameOfThisProcess() {
    char name[HOST_NAME_MAX + 1] = {};
    if (gethostname(name, sizeof name - 1) != 0) return "(the host name cannot be read)";
    return name;
}

}  // namespace wadrin::test
