// The main() of the test programs.
#include <gtest/gtest.h>

#include "TestMain.h"

int main(int argc, char** argv) {
    ::testing::InitGoogleTest(&argc, argv);
    return wadrin::test::exitCodeForCtest(RUN_ALL_TESTS());
}
