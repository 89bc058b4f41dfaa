#pragma once

#include <cstddef>

namespace wadrin {

// How fast the server of a connection takes executions of many rows, so that the next one can be
// sized to end well within the wait limit: seconds per row and seconds per byte, both taken from
// one execution, so that an estimate from wide rows stays safe for narrow ones and the other way
// round. It learns from executions large enough to tell (a few rows take about a round trip
// whatever their number) and from any that took longer than they were meant to; until it has
// seen one it assumes a slow server behind a slow link.
class ExecutionPace {
  public:
    // Rows of an execution from which its time tells the pace.
    static constexpr std::size_t kTellingRows = 256;
    // What is assumed before any execution tells: 2,000 rows or 256 KiB a second.
    static constexpr double kAssumedSecondsPerRow = 1.0 / 2000;
    static constexpr double kAssumedSecondsPerByte = 1.0 / (256 * 1024);

    // The seconds an execution of these rows and bytes is expected to take.
    double expectedSeconds(std::size_t rows, std::size_t bytes) const {
        const double byRows = static_cast<double>(rows) * secondsPerRow_;
        const double byBytes = static_cast<double>(bytes) * secondsPerByte_;
        return byRows > byBytes ? byRows : byBytes;
    }

    // An execution of these rows and bytes took these seconds; it was meant to take at most
    // `meant`.
    void note(std::size_t rows, std::size_t bytes, double seconds, double meant) {
        if (rows == 0 || bytes == 0) return;
        if (rows < kTellingRows && seconds <= meant) return;
        secondsPerRow_ = seconds / static_cast<double>(rows);
        secondsPerByte_ = seconds / static_cast<double>(bytes);
    }

  private:
    double secondsPerRow_ = kAssumedSecondsPerRow;
    double secondsPerByte_ = kAssumedSecondsPerByte;
};

}  // namespace wadrin
