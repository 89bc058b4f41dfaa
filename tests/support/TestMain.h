#pragma once

#include <gtest/gtest.h>

namespace wadrin::test {

// Exit code that ctest reads as "skipped" (the SKIP_RETURN_CODE of every test).
inline constexpr int kSkippedExitCode = 77;

// The test program's exit code from RUN_ALL_TESTS()'s result: a failure stays a failure; a run
// without failures but with skipped tests gives kSkippedExitCode, so that ctest's summary shows
// the skip instead of a plain pass.
inline int exitCodeForCtest(int runAllTestsResult) {
    if (runAllTestsResult != 0) return runAllTestsResult;
    return ::testing::UnitTest::GetInstance()->skipped_test_count() > 0 ? kSkippedExitCode : 0;
}

}  // namespace wadrin::test
