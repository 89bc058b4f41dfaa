/*
 * Rewrites a statement text so that each named parameter becomes a positional '?', and records
 * which name each mark stands for. toPositional walks the text once. Quoted texts and comments are
 * copied unchanged, with their ends found by quotedEnd, lineCommentEnd and blockCommentEnd. Names
 * outside them become marks, upper-cased by upperAscii so that :id and :ID are one parameter.
 */
#include "NamedParameters.h"

#include <algorithm>

namespace wadrin {

namespace {

bool isNameChar(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_';
}

// The end of the quoted text that starts at i; a backslash escapes the next character except
// between backticks. An unclosed quote runs to the end of the text.
std::size_t quotedEnd(std::string_view text, std::size_t i) {
    // In 'a\'b' the backslash moves j past the inner quote, so the text ends after the last quote.
    // An unclosed quote leaves j at the size, and min keeps the result there rather than one past
    // it.
    const char quote = text[i];
    std::size_t j = i + 1;
    while (j < text.size() && text[j] != quote) {
        if (text[j] == '\\' && quote != '`') ++j;
        ++j;
    }
    return std::min(j + 1, text.size());
}

std::size_t lineCommentEnd(std::string_view text, std::size_t i) {
    // The newline is not part of the comment; the caller's next step copies it as ordinary text.
    const std::size_t end = text.find('\n', i);
    return end == std::string_view::npos ? text.size() : end;
}

std::size_t blockCommentEnd(std::string_view text, std::size_t i) {
    const std::size_t end = text.find("*/", i + 2);
    return end == std::string_view::npos ? text.size() : end + 2;
}

bool startsWith(std::string_view text, std::size_t i, char first, char second) {
    // i + 1 is checked against the size, so a lone character at the end is never read past.
    return text[i] == first && i + 1 < text.size() && text[i + 1] == second;
}

}  // namespace

std::string upperAscii(std::string_view text) {
    std::string out(text);
    for (char& c : out)
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    return out;
}

PositionalText toPositional(std::string_view text) {
    PositionalText out;
    // copyTo appends text[from, end) unchanged and returns end, so each branch moves i past what
    // it copied.
    const auto copyTo = [&](std::size_t from, std::size_t end) {
        out.text.append(text.substr(from, end - from));
        return end;
    };
    for (std::size_t i = 0; i < text.size();) {
        const char c = text[i];
        if (c == '\'' || c == '"' || c == '`') {
            i = copyTo(i, quotedEnd(text, i));
        } else if (startsWith(text, i, '-', '-')) {
            i = copyTo(i, lineCommentEnd(text, i));
        } else if (startsWith(text, i, '/', '*')) {
            i = copyTo(i, blockCommentEnd(text, i));
        } else if (startsWith(text, i, ':', ':')) {
            out.text.push_back(':');
            i += 2;
        } else if (c == ':' && i + 1 < text.size() && isNameChar(text[i + 1])) {
            std::size_t j = i + 1;
            while (j < text.size() && isNameChar(text[j])) ++j;
            const std::string name = upperAscii(text.substr(i + 1, j - i - 1));
            // For a new name, found is names.end() and its index is names.size(), the index the
            // name takes once pushed. So :a, :b, :A give the names A, B and the placeholders 0, 1,
            // 0.
            const auto found = std::find(out.names.begin(), out.names.end(), name);
            out.placeholders.push_back(static_cast<std::size_t>(found - out.names.begin()));
            if (found == out.names.end()) out.names.push_back(name);
            out.text.push_back('?');
            i = j;
        } else {
            out.text.push_back(c);
            ++i;
        }
    }
    return out;
}

}  // namespace wadrin
