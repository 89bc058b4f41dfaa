#pragma once

#include <gtest/gtest.h>
#include <limits.h>
#include <unistd.h>

#include <string>

namespace wadrin::test {

// The host name that the tests registered with wadrin_add_test(... HOST_NAME) run under:
// ctest starts them in a UTS namespace of their own (under_host_name.sh). Programs that such a
// test starts inherit it.
inline const std::string kTestHostName = WADRIN_TEST_HOST_NAME;

// Empty when this process runs under kTestHostName, otherwise why it does not. Read with
// gethostname(2), not with the call that the program makes.
inline std::string whyNotUnderTestHostName() {
    char name[HOST_NAME_MAX + 1] = {};
    if (gethostname(name, sizeof name - 1) != 0) return "the host name cannot be read";
    if (name == kTestHostName) return std::string();
    return "the host name is '" + std::string(name) + "', not '" + kTestHostName +
           "' (ctest gives it with unshare --uts, which this machine does not allow, or the "
           "test was started without ctest): the computer name is not checked";
}

}  // namespace wadrin::test

// Skips the rest of the test, saying why, unless it runs under the test host name.
#define WADRIN_REQUIRE_TEST_HOST_NAME()                                                      \
    do {                                                                                     \
        if (const std::string why = ::wadrin::test::whyNotUnderTestHostName(); !why.empty()) \
            GTEST_SKIP() << why;                                                             \
    } while (false)
