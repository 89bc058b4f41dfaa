#pragma once

#include <sstream>
#include <string>

namespace wadrin::test {

// The lines that the error box wrote to standard error (the platform plugin may add its own).
inline std::string errorBoxLines(const std::string& err) {
    std::string lines;
    std::istringstream in(err);
    for (std::string line; std::getline(in, line);)
        if (line.rfind("Wadrin Rate: ", 0) == 0) lines += line + "\n";
    return lines;
}

}  // namespace wadrin::test
