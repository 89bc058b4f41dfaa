#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace wadrin {

// Statement texts (in the ANSI code page) as the program writes them and as the server takes
// them. Text inside quotes ('...', "...", `...`) and comments (-- followed by a blank, or #, to the
// end of the line; /* ... */) is never a parameter, a parameter mark nor a keyword.

// The text with the letters a to z upper-cased: how names of parameters and columns compare.
std::string upperAscii(std::string_view text);

// Whether a name, written in any case, is the upper-cased one (upperAscii), without making the
// upper-cased copy: parameters and fields are looked up by name on every run.
bool isNamed(std::string_view upperCased, std::string_view name);

// Where the quoted text or comment that starts at `at` ends; `at` itself where none starts. A
// backslash escapes the next character except between backticks, a doubled quote stands for
// itself; an unclosed quote or comment runs to the end of the text.
std::size_t skipQuotedOrComment(std::string_view text, std::size_t at);

// A statement text whose named parameters (:X1) are turned into the server's positional ones.
struct PositionalText {
    std::string text;                // each parameter replaced by '?'
    std::vector<std::string> names;  // upper-cased, one per distinct name, in order of first use
    std::vector<std::size_t> placeholders;  // for each '?', the index of its name in names
};

// Finds the named parameters of a statement text: a colon followed by letters, digits and
// underscores. A doubled colon stands for one colon. Names match without regard to case, so a
// name used twice, in any case, is one parameter.
PositionalText toPositional(std::string_view text);

// The row of an "INSERT ... VALUES (...)" server text: the parenthesised group after its last
// VALUES, when the group holds every parameter mark of the text and only blanks, comments and
// semicolons follow it. The group repeated makes one statement of several rows. The views point
// into the text that it was found in.
struct RowGroup {
    std::string_view head;  // the text before the group
    std::string_view row;   // the group, parentheses included
    std::string_view tail;  // what follows the group, without trailing blanks

    // The statement of `rows` rows: the groups separated by commas.
    std::string repeated(std::size_t rows) const;
    // The size of that statement at most.
    std::size_t bytes(std::size_t rows) const {
        return head.size() + rows * (row.size() + 1) + tail.size();
    }
};

// The row group of a server text; none for any other text.
std::optional<RowGroup> rowGroupOf(std::string_view text);

}  // namespace wadrin
