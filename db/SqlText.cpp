/*
 * Scans SQL text while skipping quoted texts and comments, and uses that scan to turn named
 * parameters into marks and to split an INSERT for many rows. skipQuotedOrComment decides where
 * each quote or comment ends. findInCode visits only the characters outside them, and marksIn,
 * lastValuesGroup and rowGroupOf rest on it. rowGroupOf gives a head, one row group and a tail,
 * and RowGroup::repeated joins any number of copies of the row into one statement.
 */
#include "SqlText.h"

#include <algorithm>

namespace wadrin {

namespace {

constexpr std::string_view kBlanks = " \t\r\n";

bool isNameChar(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_';
}

bool isQuote(char c) {
    return c == '\'' || c == '"' || c == '`';
}

bool startsWith(std::string_view text, std::size_t i, char first, char second) {
    return text[i] == first && i + 1 < text.size() && text[i + 1] == second;
}

// A doubled quote ends the quoted text and opens the next one at once, which comes to the same
// as standing for itself.
std::size_t quotedEnd(std::string_view text, std::size_t at) {
    // 'it''s' is read as 'it' followed by 's'. A backslash skips the next character except between
    // backticks, and an unclosed quote runs to the end.
    const char quote = text[at];
    for (std::size_t i = at + 1; i < text.size(); ++i) {
        if (text[i] == '\\' && quote != '`') {
            ++i;
        } else if (text[i] == quote) {
            return i + 1;
        }
    }
    return text.size();
}

// "--" opens a comment only when a blank or a control character follows: 5--1 is five minus
// minus one.
bool opensLineComment(std::string_view text, std::size_t i) {
    // A # always opens a comment to the end of the line. A -- at the very end of the text opens an
    // empty one.
    if (text[i] == '#') return true;
    if (!startsWith(text, i, '-', '-')) return false;
    return i + 2 == text.size() || static_cast<unsigned char>(text[i + 2]) <= ' ';
}

// Calls visit(i) for each character of text outside quotes and comments, until visit returns
// true; gives that index, or npos.
template <typename Visit>
std::size_t findInCode(std::string_view text, Visit visit) {
    for (std::size_t i = 0; i < text.size();) {
        // For a character that opens neither a quote nor a comment, skipQuotedOrComment returns
        // its own index, so only such characters reach visit.
        const std::size_t past = skipQuotedOrComment(text, i);
        if (past != i) {
            i = past;
        } else if (visit(i)) {
            return i;
        } else {
            ++i;
        }
    }
    return std::string_view::npos;
}

std::size_t marksIn(std::string_view text) {
    std::size_t marks = 0;
    findInCode(text, [&](std::size_t i) {
        if (text[i] == '?') ++marks;
        return false;
    });
    return marks;
}

// Where the group after the last VALUES (as a word, outside quotes and comments) opens; npos
// when no VALUES is followed by a parenthesis.
std::size_t lastValuesGroup(std::string_view text) {
    // '$' counts as part of a word, so MY$VALUES is not the keyword.
    const auto isWordChar = [](char c) { return isNameChar(c) || c == '$'; };
    constexpr std::string_view kValues = "VALUES";
    std::size_t open = std::string_view::npos;
    findInCode(text, [&](std::size_t i) {
        const std::size_t after = i + kValues.size();
        if (after > text.size() || !isNamed(kValues, text.substr(i, kValues.size())) ||
            (i > 0 && isWordChar(text[i - 1])) || (after < text.size() && isWordChar(text[after])))
            return false;
        // Only blanks may stand between VALUES and its parenthesis. open is overwritten at each
        // match, so the last VALUES wins.
        const std::size_t next = text.find_first_not_of(kBlanks, after);
        if (next != std::string_view::npos && text[next] == '(') open = next;
        return false;
    });
    return open;
}

// Whether only blanks, comments and semicolons follow `from`.
bool onlyCommentsFrom(std::string_view text, std::size_t from) {
    for (std::size_t i = from; i < text.size();) {
        if (kBlanks.find(text[i]) != std::string_view::npos || text[i] == ';') {
            ++i;
        } else if (!isQuote(text[i]) && skipQuotedOrComment(text, i) != i) {
            i = skipQuotedOrComment(text, i);
        } else {
            return false;
        }
    }
    return true;
}

}  // namespace

std::string upperAscii(std::string_view text) {
    std::string out(text);
    for (char& c : out)
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    return out;
}

// Only name is folded, so upperCased must already be upper-case, as stored column names and
// kValues are.
bool isNamed(std::string_view upperCased, std::string_view name) {
    if (upperCased.size() != name.size()) return false;
    for (std::size_t i = 0; i < name.size(); ++i) {
        char c = name[i];
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
        if (c != upperCased[i]) return false;
    }
    return true;
}

std::size_t skipQuotedOrComment(std::string_view text, std::size_t at) {
    if (isQuote(text[at])) return quotedEnd(text, at);
    if (opensLineComment(text, at)) {
        const std::size_t end = text.find('\n', at);
        return end == std::string_view::npos ? text.size() : end;
    }
    if (startsWith(text, at, '/', '*')) {
        const std::size_t end = text.find("*/", at + 2);
        return end == std::string_view::npos ? text.size() : end + 2;
    }
    return at;
}

// This rewriting follows this file's comment rules: # opens a comment, and -- does so only before
// a blank or control character. ::X gives :X, and :a followed by :A gives the one name A with the
// placeholders 0 and 0.
PositionalText toPositional(std::string_view text) {
    PositionalText out;
    for (std::size_t i = 0; i < text.size();) {
        const std::size_t past = skipQuotedOrComment(text, i);
        if (past != i) {
            out.text.append(text.substr(i, past - i));
            i = past;
        } else if (startsWith(text, i, ':', ':')) {
            out.text.push_back(':');
            i += 2;
        } else if (text[i] == ':' && i + 1 < text.size() && isNameChar(text[i + 1])) {
            std::size_t j = i + 1;
            while (j < text.size() && isNameChar(text[j])) ++j;
            const std::string name = upperAscii(text.substr(i + 1, j - i - 1));
            const auto found = std::find(out.names.begin(), out.names.end(), name);
            out.placeholders.push_back(static_cast<std::size_t>(found - out.names.begin()));
            if (found == out.names.end()) out.names.push_back(name);
            out.text.push_back('?');
            i = j;
        } else {
            out.text.push_back(text[i]);
            ++i;
        }
    }
    return out;
}

std::string RowGroup::repeated(std::size_t rows) const {
    std::string text(head);
    // The text starts as head, and reserve takes the size of the whole result from bytes(rows).
    text.reserve(bytes(rows));
    // For three rows and the row (?,?), the middle reads (?,?),(?,?),(?,?).
    for (std::size_t r = 0; r < rows; ++r) {
        if (r > 0) text += ',';
        text += row;
    }
    text += tail;
    return text;
}

std::optional<RowGroup> rowGroupOf(std::string_view text) {
    const std::size_t open = lastValuesGroup(text);
    if (open == std::string_view::npos) return std::nullopt;
    int depth = 0;
    const std::string_view fromOpen = text.substr(open);
    // Parentheses are counted through findInCode, so those in quotes and comments are ignored.
    // length is the offset, from open, of the ')' that closes the group.
    const std::size_t length = findInCode(fromOpen, [&](std::size_t i) {
        if (fromOpen[i] == '(') ++depth;
        return fromOpen[i] == ')' && --depth == 0;
    });
    if (length == std::string_view::npos) return std::nullopt;
    const std::size_t close = open + length;
    const std::size_t marks = marksIn(text);
    // Every mark must lie inside the group, so that repeating it repeats every parameter. Only
    // blanks, comments or semicolons may follow the group.
    if (marks == 0 || marksIn(text.substr(open, length)) != marks ||
        !onlyCommentsFrom(text, close + 1))
        return std::nullopt;
    // The tail ends at the last non-blank character. So INSERT INTO T VALUES (?, ?); splits into
    // INSERT INTO T VALUES , (?, ?) and ;.
    const std::size_t end = text.find_last_not_of(kBlanks) + 1;
    return RowGroup{text.substr(0, open), text.substr(open, length + 1),
                    text.substr(close + 1, end - close - 1)};
}

}  // namespace wadrin
