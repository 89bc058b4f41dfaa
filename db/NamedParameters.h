#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace wadrin {

// A statement text whose named parameters (:X1) are turned into the server's positional ones.
struct PositionalText {
    std::string text;                // each parameter replaced by '?'
    std::vector<std::string> names;  // upper-cased, one per distinct name, in order of first use
    std::vector<std::size_t> placeholders;  // for each '?', the index of its name in names
};

// Finds the named parameters of a statement text (in the ANSI code page): a colon followed by
// letters, digits and underscores, outside quoted texts ('...', "...", `...`) and comments (-- to
// the end of the line, /* ... */). A doubled colon stands for one colon. Names match without
// regard to case, so a name used twice, in any case, is one parameter.
PositionalText toPositional(std::string_view text);

// The text with the letters a to z upper-cased: how names of parameters and columns compare.
std::string upperAscii(std::string_view text);

}  // namespace wadrin
