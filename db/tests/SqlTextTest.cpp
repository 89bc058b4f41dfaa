/*
 * Checks toPositional, which turns named parameters into question marks outside quotes and
 * comments, here with hash and double-minus comments as well. It also checks rowGroupOf, which
 * finds in an INSERT the one parenthesised row after VALUES so that it can be repeated for several
 * rows in one statement. Finally it checks isNamed, which compares parameter names after
 * upper-casing only the ASCII letters.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "db/SqlText.h"

namespace wadrin {
namespace {

// A statement text as written, its server form, and, where it is an insert of one row group, the
// statement of two rows made from it ("" where the text is run once a row).
struct Case {
    const char* what;
    std::string text;
    std::string positional;
    std::vector<std::string> names;
    std::vector<std::size_t> placeholders;
    // Empty where rowGroupOf must find no row group: for texts that are not inserts, for a row
    // without parameters, for rows written out, for SQL after the row and for an unclosed row.
    std::string twoRows;
};

TEST(SqlText, ParametersAndRowGroupsOutsideQuotesAndComments) {
    // A double minus opens a comment only when a blank follows, so 5--:X1 still binds X1, while #
    // runs to the end of the line. Quotes and comments keep a parenthesis, a mark or VALUES inside
    // them out of the row group.
    const std::vector<Case> cases = {
        {"plain",
         "Insert into T (A,B) Values (:X1, :X2)",
         "Insert into T (A,B) Values (?, ?)",
         {"X1", "X2"},
         {0, 1},
         "Insert into T (A,B) Values (?, ?),(?, ?)"},
        {"names in any case are one parameter",
         "WHERE a=:xx1 OR b=:XX1 OR c=:Xx1",
         "WHERE a=? OR b=? OR c=?",
         {"XX1"},
         {0, 0, 0},
         ""},
        {"repeated names keep the order of first use",
         "(:B, :A, :B, :C_2)",
         "(?, ?, ?, ?)",
         {"B", "A", "C_2"},
         {0, 1, 0, 2},
         ""},
        {"single, double and back quotes",
         "SELECT ':X1', \":X2\", `:X3` FROM T WHERE A=:X4",
         "SELECT ':X1', \":X2\", `:X3` FROM T WHERE A=?",
         {"X4"},
         {0},
         ""},
        {"escaped quotes stay inside the text",
         R"(SELECT 'it\'s :X1', "a\":X2" , :X3)",
         R"(SELECT 'it\'s :X1', "a\":X2" , ?)",
         {"X3"},
         {0},
         ""},
        {"a backslash does not escape between back quotes",
         "SELECT `a\\` , :X1",
         "SELECT `a\\` , ?",
         {"X1"},
         {0},
         ""},
        {"doubled single quotes", "SELECT 'a'':X1' , :X2", "SELECT 'a'':X1' , ?", {"X2"}, {0}, ""},
        {"line comment to the end of the line",
         "SELECT 1 -- :X1\nFROM T WHERE A=:X2",
         "SELECT 1 -- :X1\nFROM T WHERE A=?",
         {"X2"},
         {0},
         ""},
        {"hash comment to the end of the line",
         "SELECT 1 # :X1\nFROM T WHERE A=:X2",
         "SELECT 1 # :X1\nFROM T WHERE A=?",
         {"X2"},
         {0},
         ""},
        {"block comment",
         "SELECT /* :X1 */ :X2 /* unclosed :X3",
         "SELECT /* :X1 */ ? /* unclosed :X3",
         {"X2"},
         {0},
         ""},
        {"a doubled colon is one colon and names nothing",
         "SELECT 1 ::X1, a::b, :X2",
         "SELECT 1 :X1, a:b, ?",
         {"X2"},
         {0},
         ""},
        {"a colon without a name stays", "SELECT 'x' : 1, :", "SELECT 'x' : 1, :", {}, {}, ""},
        {"an unclosed quote runs to the end", "SELECT ':X1", "SELECT ':X1", {}, {}, ""},
        {"a single minus is no comment", "SELECT 5-:X1", "SELECT 5-?", {"X1"}, {0}, ""},
        {"two minus signs without a blank are no comment",
         "SELECT 5--:X1",
         "SELECT 5--?",
         {"X1"},
         {0},
         ""},
        {"empty", "", "", {}, {}, ""},
        {"VALUES in a quoted text",
         "INSERT INTO T (a, b) VALUES (:X1, 'VALUES (x)')",
         "INSERT INTO T (a, b) VALUES (?, 'VALUES (x)')",
         {"X1"},
         {0},
         "INSERT INTO T (a, b) VALUES (?, 'VALUES (x)'),(?, 'VALUES (x)')"},
        {"a mark and VALUES in comments",
         "INSERT INTO T (a) /* a? */ VALUES (:X1) -- VALUES (:X9)",
         "INSERT INTO T (a) /* a? */ VALUES (?) -- VALUES (:X9)",
         {"X1"},
         {0},
         "INSERT INTO T (a) /* a? */ VALUES (?),(?) -- VALUES (:X9)"},
        {"nested parentheses in the row",
         "insert into T (a, b) values(ROUND(:X1, 2), COALESCE(:X2, (SELECT 0)))",
         "insert into T (a, b) values(ROUND(?, 2), COALESCE(?, (SELECT 0)))",
         {"X1", "X2"},
         {0, 1},
         "insert into T (a, b) values(ROUND(?, 2), COALESCE(?, (SELECT 0))),"
         "(ROUND(?, 2), COALESCE(?, (SELECT 0)))"},
        {"trailing blanks are dropped",
         "INSERT INTO T (a) VALUES\n (:X1) \t\n",
         "INSERT INTO T (a) VALUES\n (?) \t\n",
         {"X1"},
         {0},
         "INSERT INTO T (a) VALUES\n (?),(?)"},
        {"a trailing semicolon stays at the end",
         "INSERT INTO T (a) VALUES (:X1) ; ",
         "INSERT INTO T (a) VALUES (?) ; ",
         {"X1"},
         {0},
         "INSERT INTO T (a) VALUES (?),(?) ;"},
        {"escaped and doubled quotes inside the row",
         R"x(INSERT INTO T (a, b, c) VALUES (:X1, 'it\'s ) :X9', "a "") b"))x",
         R"x(INSERT INTO T (a, b, c) VALUES (?, 'it\'s ) :X9', "a "") b"))x",
         {"X1"},
         {0},
         R"x(INSERT INTO T (a, b, c) VALUES (?, 'it\'s ) :X9', "a "") b"),)x"
         R"x((?, 'it\'s ) :X9', "a "") b"))x"},
        {"backticked identifiers",
         "INSERT INTO `values` (`a)`, `b\\`) VALUES (:X1, :X2)",
         "INSERT INTO `values` (`a)`, `b\\`) VALUES (?, ?)",
         {"X1", "X2"},
         {0, 1},
         "INSERT INTO `values` (`a)`, `b\\`) VALUES (?, ?),(?, ?)"},
        {"the last VALUES is not the row group",
         "INSERT INTO T (a) VALUES (:X1) ON DUPLICATE KEY UPDATE a = VALUES(a)",
         "INSERT INTO T (a) VALUES (?) ON DUPLICATE KEY UPDATE a = VALUES(a)",
         {"X1"},
         {0},
         ""},
        {"more SQL after the row group",
         "INSERT INTO T (a) VALUES (:X1) ON DUPLICATE KEY UPDATE b = b + 1",
         "INSERT INTO T (a) VALUES (?) ON DUPLICATE KEY UPDATE b = b + 1",
         {"X1"},
         {0},
         ""},
        {"a mark before the row group",
         "INSERT INTO T (a) SELECT :X1 UNION VALUES (:X2)",
         "INSERT INTO T (a) SELECT ? UNION VALUES (?)",
         {"X1", "X2"},
         {0, 1},
         ""},
        {"rows written out",
         "INSERT INTO T (a) VALUES (:X1), (:X2)",
         "INSERT INTO T (a) VALUES (?), (?)",
         {"X1", "X2"},
         {0, 1},
         ""},
        {"VALUES only as part of a word",
         "CALL ADDVALUES(:X1, :X2)",
         "CALL ADDVALUES(?, ?)",
         {"X1", "X2"},
         {0, 1},
         ""},
        {"a row without parameters",
         "INSERT INTO T (a) VALUES (1)",
         "INSERT INTO T (a) VALUES (1)",
         {},
         {},
         ""},
        {"an unclosed row",
         "INSERT INTO T (a) VALUES (:X1",
         "INSERT INTO T (a) VALUES (?",
         {"X1"},
         {0},
         ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The row group is sought in the server form, after names have become marks, so a :X9 left
        // inside a comment is no mark of the row.
        const PositionalText out = toPositional(c.text);
        EXPECT_EQ(out.text, c.positional);
        EXPECT_EQ(out.names, c.names);
        EXPECT_EQ(out.placeholders, c.placeholders);
        // There is none when more SQL follows the row, when a mark stands before VALUES, when the
        // rows are already written out, when the row has no marks or when it is not closed.
        const std::optional<RowGroup> group = rowGroupOf(out.text);
        // repeated(2) joins two copies of the row with a comma and no blank, drops trailing blanks
        // and keeps a final semicolon after the last row: VALUES (?) ; becomes VALUES (?),(?) ;.
        EXPECT_EQ(group ? group->repeated(2) : "", c.twoRows);
        if (group) {
            // The test only asks that bytes(2) reach the length of the two-row text; the value may
            // be larger.
            EXPECT_GE(group->bytes(2), c.twoRows.size());
        }
    }
}

TEST(SqlText, NamesCompareUpperCasedInTheLettersAToZOnly) {
    // Digits, the underscore and blanks are left as they are.
    EXPECT_EQ(upperAscii("abc_XYZ 09"), "ABC_XYZ 09");
    // Bytes of the code page above ASCII are left as they are.
    EXPECT_EQ(upperAscii("\xE1\xE9z"), "\xE1\xE9Z");
    // isNamed takes the same name in another letter case as equal, but not a prefix of it.
    EXPECT_TRUE(isNamed("XX_1", "xX_1"));
    EXPECT_FALSE(isNamed("XX_1", "XX_"));
    // Bytes above ASCII compare as they are, even 0xE1 and 0xC1, which differ by the same 0x20
    // that separates ASCII letter cases.
    EXPECT_FALSE(isNamed("\xE1", "\xC1"));
}

}  // namespace
}  // namespace wadrin
