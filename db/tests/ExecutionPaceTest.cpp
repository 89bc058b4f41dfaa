// The pace that sizes executions of many rows: what a few rows took says little (the round trip
// dominates), unless they took longer than they were meant to.
#include <gtest/gtest.h>

#include "db/ExecutionPace.h"

namespace wadrin {
namespace {

TEST(ExecutionPaceTest, LearnsFromExecutionsThatTellAndFromAnyThatRanLong) {
    struct Case {
        const char* what;
        std::size_t rows, bytes;
        double seconds, meant;
        double expectedFor1000Rows100KB;  // seconds
    };
    const double assumed = std::max(1000 * ExecutionPace::kAssumedSecondsPerRow,
                                    100 * 1024 * ExecutionPace::kAssumedSecondsPerByte);
    const Case cases[] = {
        // At this pace 1,000 rows take 0.2 s and 100 KB 0.1 s: the slower of the two counts.
        {"rows enough to tell", 2000, 400 * 1024, 0.4, 5, 0.2},
        {"a few rows in time: mostly the round trip", 10, 1000, 0.3, 5, assumed},
        {"a few rows over their time", 10, 10 * 1024, 0.3, 0.25, 30},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ExecutionPace pace;
        pace.note(c.rows, c.bytes, c.seconds, c.meant);
        EXPECT_NEAR(pace.expectedSeconds(1000, 100 * 1024), c.expectedFor1000Rows100KB, 1e-9);
    }
}

}  // namespace
}  // namespace wadrin
