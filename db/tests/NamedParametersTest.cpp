/*
 * Checks that toPositional turns named parameters such as :X1 into question marks, skipping quotes
 * and comments. It also checks that toPositional lists each name once, in order of first use, and
 * maps every mark to the index of its name. Finally it checks that upperAscii upper-cases only the
 * ASCII letters.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "db/NamedParameters.h"

namespace wadrin {
namespace {

// One statement text, the text the server is to get, the distinct names upper-cased, and, for each
// question mark in order, the index of its name in names.
struct Case {
    const char* what;
    std::string text;
    std::string positional;
    std::vector<std::string> names;
    std::vector<std::size_t> placeholders;
};

TEST(NamedParameters, BecomePositionalOutsideQuotesAndComments) {
    // Unclosed quotes and block comments run to the end of the text, so no parameter after them is
    // replaced; a doubled colon is written out as a single colon.
    const std::vector<Case> cases = {
        {"plain",
         "Insert into T (A,B) Values (:X1, :X2)",
         "Insert into T (A,B) Values (?, ?)",
         {"X1", "X2"},
         {0, 1}},
        {"names in any case are one parameter",
         "WHERE a=:xx1 OR b=:XX1 OR c=:Xx1",
         "WHERE a=? OR b=? OR c=?",
         {"XX1"},
         {0, 0, 0}},
        {"repeated names keep the order of first use",
         "(:B, :A, :B, :C_2)",
         "(?, ?, ?, ?)",
         {"B", "A", "C_2"},
         {0, 1, 0, 2}},
        {"single, double and back quotes",
         "SELECT ':X1', \":X2\", `:X3` FROM T WHERE A=:X4",
         "SELECT ':X1', \":X2\", `:X3` FROM T WHERE A=?",
         {"X4"},
         {0}},
        {"escaped quotes stay inside the text",
         R"(SELECT 'it\'s :X1', "a\":X2" , :X3)",
         R"(SELECT 'it\'s :X1', "a\":X2" , ?)",
         {"X3"},
         {0}},
        {"a backslash does not escape between back quotes",
         "SELECT `a\\` , :X1",
         "SELECT `a\\` , ?",
         {"X1"},
         {0}},
        {"doubled single quotes", "SELECT 'a'':X1' , :X2", "SELECT 'a'':X1' , ?", {"X2"}, {0}},
        {"line comment to the end of the line",
         "SELECT 1 -- :X1\nFROM T WHERE A=:X2",
         "SELECT 1 -- :X1\nFROM T WHERE A=?",
         {"X2"},
         {0}},
        {"block comment",
         "SELECT /* :X1 */ :X2 /* unclosed :X3",
         "SELECT /* :X1 */ ? /* unclosed :X3",
         {"X2"},
         {0}},
        {"a doubled colon is one colon and names nothing",
         "SELECT 1 ::X1, a::b, :X2",
         "SELECT 1 :X1, a:b, ?",
         {"X2"},
         {0}},
        {"a colon without a name stays", "SELECT 'x' : 1, :", "SELECT 'x' : 1, :", {}, {}},
        {"an unclosed quote runs to the end", "SELECT ':X1", "SELECT ':X1", {}, {}},
        {"a single minus is no comment", "SELECT 5-:X1", "SELECT 5-?", {"X1"}, {0}},
        {"empty", "", "", {}, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Each case is checked on all three outputs, so a right text with a wrong name order or a
        // wrong mark mapping still fails.
        const PositionalText out = toPositional(c.text);
        EXPECT_EQ(out.text, c.positional);
        EXPECT_EQ(out.names, c.names);
        EXPECT_EQ(out.placeholders, c.placeholders);
    }
}

TEST(NamedParameters, NamesCompareUpperCasedInTheLettersAToZOnly) {
    // Only a to z change; digits, the underscore and blanks stay as they are.
    EXPECT_EQ(upperAscii("abc_XYZ 09"), "ABC_XYZ 09");
    // Bytes of the code page above ASCII are left as they are.
    EXPECT_EQ(upperAscii("\xE1\xE9z"), "\xE1\xE9Z");
}

}  // namespace
}  // namespace wadrin
