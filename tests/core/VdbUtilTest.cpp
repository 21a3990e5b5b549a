/*
 * Runs table-driven gtest cases against the SQL text scanners and the small helpers in the core
 * utility header: the list joiners and splitter, the path helpers, character replacement, blank
 * trimming and proc-address fallback. Each scanner suite is built from a case struct whose Name
 * becomes the test name. Every case is run through the scanner and the returned text is compared
 * with the expected one. The ORDER BY suite also checks an out-parameter that is seeded with a
 * stale value. Separate plain tests cover fragments ending mid-construct, a very long run of
 * look-ahead words, and the helpers.
 */
#include "core/VdbUtil.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace {

// One scanner case: the table and owner both table functions must return for SQL. Owner defaults
// to empty, so unqualified cases can leave it out. Name is used as the gtest parameter name, so it
// must be a unique identifier within the suite.
struct TTableCase {
  const char* Name;
  std::string SQL;
  std::string Table;
  std::string Owner = "";
};

class TableNameTest : public ::testing::TestWithParam<TTableCase> {};

// Both calls scan the same text on their own. For "select * from sales.orders o ..." the table is
// the part after the dot and the owner the part before it, while an unqualified table gives an
// empty owner.
TEST_P(TableNameTest, FindsFirstTableOfFromClause) {
  EXPECT_EQ(vdb::VdbGetTableNameFromSQL(GetParam().SQL), GetParam().Table);
  EXPECT_EQ(vdb::VdbGetTableOwnerFromSQL(GetParam().SQL), GetParam().Owner);
}

// Keywords match without regard to case, but only as whole words, so fromage is no FROM. Double
// quotes are stripped and may hold spaces, and single quotes turn a keyword into a value. An
// unclosed quote stays part of the word. Comments are skipped, and an unclosed one ends the scan
// with no table. A WHERE right after FROM also yields none. Only the first name of a comma list
// counts. The tab case finds no table.
INSTANTIATE_TEST_SUITE_P(
    Scanner, TableNameTest,
    ::testing::Values(
        TTableCase{"Plain", "select * from orders", "orders"},
        TTableCase{"OwnerQualified", "select * from sales.orders o where o.id = 1", "orders", "sales"},
        TTableCase{"UpperCaseKeywords", "SELECT A FROM Customers WHERE A > 1", "Customers"},
        TTableCase{"MixedCaseKeywords", "SeLeCt a FrOm t1", "t1"},
        TTableCase{"NothingAfterFrom", "select * from", ""},
        TTableCase{"NoFrom", "update orders set a = 1", ""},
        TTableCase{"Empty", "", ""},
        TTableCase{"OnlySeparators", " ,\r\n,, \n", ""},
        TTableCase{"DoubleQuoted", "select * from \"My Table\"", "My Table"},
        TTableCase{"QuotedOwnerAndTable", "select * from \"dba\".\"My Table\" x", "My Table", "dba"},
        TTableCase{"BlockCommentBeforeTable", "select * from /* the table */ orders", "orders"},
        TTableCase{"LineCommentBeforeTable", "select * from // note\norders", "orders"},
        TTableCase{"UnclosedBlockComment", "select * from /* never closed orders", ""},
        TTableCase{"UnclosedLineCommentAtEnd", "select * from //", ""},
        TTableCase{"NewlinesAndCommas", "select a,b\r\nfrom\r\nt,u", "t"},
        TTableCase{"WhereBeforeTable", "select * from where x", ""},
        TTableCase{"TabIsNoSeparator", "select a from\torders", ""},
        TTableCase{"KeywordInQuotesIsValue", "select * from 'from'", "from"},
        TTableCase{"UnclosedQuoteIsOrdinary", "select * from 'orders", "'orders"},
        TTableCase{"HighBytes", "select * from \xC4rger\xFF", "\xC4rger\xFF"},
        TTableCase{"FromInsideIdentifierIsNoKeyword", "select fromage from t", "t"}),
    [](const auto& Info) { return std::string(Info.param.Name); });

// A 100000-character identifier followed by a WHERE clause must come back whole, not truncated.
TEST(TableNameTest, VeryLongIdentifier) {
  const std::string Name(100000, 'x');
  EXPECT_EQ(vdb::VdbGetTableNameFromSQL("select * from " + Name + " where a = 1"), Name);
}

// Columns and Directions are parallel ';'-joined lists: the n-th direction belongs to the n-th
// column.
struct TOrderCase {
  const char* Name;
  std::string SQL;
  std::string Columns;
  std::string Directions;
};

class OrderByTest : public ::testing::TestWithParam<TOrderCase> {};

TEST_P(OrderByTest, ListsColumnsWithDirections) {
  // Seeded with "stale" so that the cases without ORDER BY prove the function overwrites the
  // out-parameter with an empty list instead of leaving it as it was.
  std::string Directions = "stale";
  EXPECT_EQ(vdb::VdbGetOrderByFromSQL(GetParam().SQL, Directions), GetParam().Columns);
  EXPECT_EQ(Directions, GetParam().Directions);
}

// Traced on Worked: the list "name DESC, 2, t.id ASC" splits on commas, and the t. prefix is
// dropped, so t.id gives id. A missing direction becomes ASC, and DESCENDING and ASCENDING shorten
// to DESC and ASC. The result is "name;2;id" with "DESC;ASC;ASC". The list stops at FOR or UNION,
// ORDER without BY does not count, and an unclosed comment ends it after what was read.
INSTANTIATE_TEST_SUITE_P(
    Scanner, OrderByTest,
    ::testing::Values(
        TOrderCase{"Worked", "select * from t ORDER BY name DESC, 2, t.id ASC", "name;2;id", "DESC;ASC;ASC"},
        TOrderCase{"SingleColumn", "select a from t order by a", "a", "ASC"},
        TOrderCase{"DescThenDefault", "select a from t order by a desc, b", "a;b", "DESC;ASC"},
        TOrderCase{"LongForms", "select a from t order by a descending, b ascending", "a;b", "DESC;ASC"},
        TOrderCase{"NoOrderBy", "select a from t where b = 1", "", ""},
        TOrderCase{"OrderWithoutBy", "select a from t order a", "", ""},
        TOrderCase{"Empty", "", "", ""},
        TOrderCase{"EndsAtNextSection", "select a from t order by a for update", "a", "ASC"},
        TOrderCase{"EndsAtUnion", "select a from t order by a union select b from u order by c", "a", "ASC"},
        TOrderCase{"QuotedColumn", "select * from t order by \"Last Name\" desc", "Last Name", "DESC"},
        TOrderCase{"CommentSkipped", "select * from t order by /* x */ a", "a", "ASC"},
        TOrderCase{"NothingAfterOrderBy", "select * from t order by", "", ""},
        TOrderCase{"UnclosedComment", "select * from t order by a /* b desc", "a", "ASC"}),
    [](const auto& Info) { return std::string(Info.param.Name); });

// Params is the expected ';'-joined list of marker names, without their colon, in the order they
// appear.
struct TParamsCase {
  const char* Name;
  std::string SQL;
  std::string Params;
};

class ParamsTest : public ::testing::TestWithParam<TParamsCase> {};

TEST_P(ParamsTest, FindsMarkersInTextOrder) {
  EXPECT_EQ(vdb::VdbGetParamsFromSQL(GetParam().SQL), GetParam().Params);
}

// A marker is a colon followed by a name. ":=" is an assignment, glued or spaced, and a colon with
// nothing after it yields nothing. Markers inside quotes or comments are ignored, and duplicates
// are kept. In the FROM section a colon word is treated as a table or a procedure argument, not a
// parameter. A parenthesis inside WHERE does not stop collection, and high bytes pass through
// unchanged.
INSTANTIATE_TEST_SUITE_P(
    Scanner, ParamsTest,
    ::testing::Values(
        TParamsCase{"InList", "select * from t where id in (:a,:b)", "a;b"},
        TParamsCase{"QuotedMarkerIgnored", "select * from t where x = :p1 and y = :p2 or z = ':p3'", "p1;p2"},
        TParamsCase{"DirectlyAfterWord", "select * from t where x=:p", "p"},
        TParamsCase{"DuplicatesKept", "select * from t where a = :x or b = :x", "x;x"},
        TParamsCase{"AssignmentIsNoMarker", "set a := 5", ""},
        TParamsCase{"AssignmentGlued", "set a:=b", ""},
        TParamsCase{"ColonAtEnd", "select a: from t", ""},
        TParamsCase{"InsideComments", "select * from t /* :a */ where b = 1 // :c", ""},
        TParamsCase{"InFromClauseIsTable", "select * from :tab", ""},
        TParamsCase{"InFromClauseProcedureCall", "select * from p(:a)", ""},
        TParamsCase{"ClosingParenthesisInWhere", "select * from t where f(:a) > 0", "a"},
        TParamsCase{"Empty", "", ""},
        TParamsCase{"OnlyColons", ":::", "::"},
        TParamsCase{"HighBytes", "select * from t where a = :\xE9t\xE9", "\xE9t\xE9"}),
    [](const auto& Info) { return std::string(Info.param.Name); });

// Every kind of unterminated construct at the very end of the text must stop
// the scan at the terminator (the address sanitizer run and the fuzz target
// catch a read past it).
TEST(ScannerTest, UnterminatedConstructsStopAtEnd) {
  // Each fragment ends inside a quote, comment, marker, dotted name, number, look-ahead keyword,
  // section keyword or run of high bytes, and each fragment is fed to all three scanners.
  const std::vector<std::string> Texts = {
      "'",      "\"",     "`",       "/",       "/*",       "/*/",     "//",      ":",
      ".",      "<",      "9.",      "*",       "is",       "is not",  "group",   "order",
      "for",    "a.",     "'a'.",    "x'y",     "select *", "from \"", "order by", "where a :",
      "\xFF",   "\x80\x81", "is is is is", "is not is not null", ",,,,", "/**",
  };
  for (const std::string& Text : Texts) {
    SCOPED_TRACE(Text);
    std::string Directions;
    // Only "from \"" names a table: the unclosed double quote is kept as a one-character name, as
    // with UnclosedQuoteIsOrdinary. Every other fragment yields none.
    EXPECT_EQ(vdb::VdbGetTableNameFromSQL(Text), Text == "from \"" ? "\"" : "");
    EXPECT_EQ(vdb::VdbGetOrderByFromSQL(Text, Directions), "");
    EXPECT_EQ(Directions, "");
    // The result is not compared here; the call only has to return without reading past the text.
    vdb::VdbGetParamsFromSQL(Text);
  }
}

// A long run of IS words must neither recurse per word nor take quadratic
// time; a naive look-ahead overflows the stack here.
TEST(ScannerTest, LongRunOfLookAheadKeywords) {
  std::string Text = "select * from t where ";
  // 200000 repetitions of "is " make 600000 characters between WHERE and the one marker.
  for (int I = 0; I < 200000; ++I) Text += "is ";
  Text += ":p";
  // Both the marker after the run and the table before it must still be found.
  EXPECT_EQ(vdb::VdbGetParamsFromSQL(Text), "p");
  EXPECT_EQ(vdb::VdbGetTableNameFromSQL(Text), "t");
}

TEST(ScannerTest, IsNullFormsAreNotFieldNames) {
  // A marker hidden by IS NULL joining would be lost; a following one is kept.
  EXPECT_EQ(vdb::VdbGetParamsFromSQL("select * from t where a is null and b = :b"), "b");
  EXPECT_EQ(vdb::VdbGetParamsFromSQL("select * from t where a is not null and b = :b"), "b");
  // IS not followed by NULL keeps the next word as an ordinary token.
  EXPECT_EQ(vdb::VdbGetParamsFromSQL("select * from t where a is :v"), "v");
  // GROUP BY ends the FROM section: the next word is not a table.
  EXPECT_EQ(vdb::VdbGetTableNameFromSQL("select a from group by a"), "");
}

// The two joiners differ only when Value is empty. VdbConcateField still appends the separator, so
// "a" plus "" gives "a;", while VdbConcateEmptyField leaves Dest unchanged. With an empty Dest
// neither adds a leading separator.
TEST(ConcateTest, SeparatorRules) {
  struct TCase {
    std::string Dest, Value, Concate, ConcateEmpty;
  };
  const TCase Cases[] = {
      {"", "a", "a", "a"},
      {"a", "b", "a;b", "a;b"},
      {"a", "", "a;", "a"},
      {"", "", "", ""},
  };
  for (const TCase& C : Cases) {
    std::string D1 = C.Dest, D2 = C.Dest;
    vdb::VdbConcateField(D1, ";", C.Value);
    vdb::VdbConcateEmptyField(D2, ";", C.Value);
    EXPECT_EQ(D1, C.Concate) << C.Dest << "+" << C.Value;
    EXPECT_EQ(D2, C.ConcateEmpty) << C.Dest << "+" << C.Value;
  }
}

TEST(ExtractFieldTest, EntriesByIndex) {
  struct TCase {
    std::string Text;
    int Index;
    std::string Result;
  };
  // Indexes are 1-based. Index 0, a negative index or one past the last entry give empty, as does
  // an empty entry between two separators. A trailing separator counts as an empty last entry, so
  // "a;b;" at 3 is empty.
  const TCase Cases[] = {
      {"a;b;c", 1, "a"},   {"a;b;c", 3, "c"},   {"a;b;c", 4, ""},  {"a;b;c", 0, ""},
      {"a;b;c", -1, ""},   {"", 1, ""},         {";", 1, ""},      {";b", 2, "b"},
      {"a;;c", 2, ""},     {"a;;c", 3, "c"},    {"a;b;", 3, ""},   {"srv.db.x", 1, "srv"},
  };
  for (const TCase& C : Cases) {
    // A dot anywhere in the text selects '.' as separator, so the dotted srv.db.x case can share
    // the table with the ';' cases.
    const char Separator = C.Text.find('.') != std::string::npos ? '.' : ';';
    EXPECT_EQ(vdb::VdbExtractField(C.Text, Separator, C.Index), C.Result) << C.Text << " #" << C.Index;
  }
}

TEST(FileNameTest, IsPath) {
  struct TCase {
    std::string Name;
    bool IsPath;
  };
  const TCase Cases[] = {
      {"/x", true},  {"\\x", true}, {"./x", true}, {".\\x", true}, {"../x", true}, {"..\\x", true},
      {"..x", false}, {".x", false}, {"x/y", false}, {"", false},   {".", false},   {"..", false},
      {"C:\\x", false},
  };
  for (const TCase& C : Cases) EXPECT_EQ(vdb::VdbIsPath(C.Name), C.IsPath) << C.Name;
}

TEST(FileNameTest, ExtractFilePrefix) {
  struct TCase {
    std::string Name, Prefix;
  };
  // Only the last extension is cut, so x.tar.gz gives x.tar. The directory part goes for drive,
  // ./, .\, ../ and absolute names but stays for the relative sub\file.db. An empty name gives
  // empty.
  const TCase Cases[] = {
      {"C:\\data\\demo.db", "demo"},  {".\\demo.db", "demo"},        {"demo.db", "demo"},
      {"demo", "demo"},               {"/var/db/asademo.db", "asademo"}, {"../up/x.tar.gz", "x.tar"},
      {"sub\\file.db", "sub\\file"},  {"", ""},
  };
  for (const TCase& C : Cases) EXPECT_EQ(vdb::VdbExtractFilePrefix(C.Name), C.Prefix) << C.Name;
}

TEST(ReplaceCharTest, ReplacesEveryOccurrence) {
  struct TCase {
    std::string Chars, Replacement, Text, Result;
  };
  // Chars is a set, and each of its members is replaced by the whole Replacement, so abcab with
  // "ab" and "-" gives --c--. An empty Replacement deletes, and an empty set changes nothing.
  const TCase Cases[] = {
      {"\\", "/", "C:\\a\\b\\", "C:/a/b/"},
      {"ab", "-", "abcab", "--c--"},
      {"x", "", "xaxbx", "ab"},
      {"x", "yy", "", ""},
      {"", "y", "abc", "abc"},
      // The replacement holds a character to replace: one pass, no endless loop.
      {"\\", "\\\\", "a\\b", "a\\\\b"},
      {"a", "aa", "aaa", "aaaaaa"},
  };
  for (const TCase& C : Cases) EXPECT_EQ(vdb::VdbReplaceChar(C.Chars, C.Replacement, C.Text), C.Result) << C.Text;
}

TEST(TrimTrailBlanksTest, CutsBlanksAndControlsInPlace) {
  struct TCase {
    std::string Text, Result;
  };
  // Trailing spaces and control bytes such as \n, \t, \r and \x01 are cut. The high bytes \xA0 and
  // \xFF are kept, as are leading and inner blanks.
  const TCase Cases[] = {
      {"ab  \n", "ab"}, {"   ", ""}, {"", ""}, {"a b", "a b"}, {"ab\t\r\x01", "ab"},
      {"ab\xA0", "ab\xA0"}, {"\xFF ", "\xFF"}, {" a", " a"},
  };
  for (const TCase& C : Cases) {
    // The function trims in place on a C string, so each case is copied into a writable buffer
    // with its own terminator.
    std::vector<char> Buffer(C.Text.begin(), C.Text.end());
    Buffer.push_back('\0');
    char* Result = vdb::VdbTrimTrailBlanks(Buffer.data());
    // The returned pointer must be the buffer itself, not a copy.
    EXPECT_EQ(Result, Buffer.data());
    EXPECT_STREQ(Result, C.Result.c_str());
  }
  // A null pointer comes back null without being dereferenced.
  EXPECT_EQ(vdb::VdbTrimTrailBlanks(nullptr), nullptr);
}

// Distinct return values let the test tell which function P was set to.
int Answer() { return 1; }
int Fallback() { return 2; }

TEST(AssignProcAddressTest, AddressOrDefault) {
  using TProc = int (*)();
  TProc P = nullptr;
  // A non-null address is converted to P's type and used. A null address falls back to the
  // default, and a null default leaves P null.
  vdb::VdbAssignProcAddress(P, reinterpret_cast<void*>(&Answer), &Fallback);
  EXPECT_EQ(P(), 1);
  vdb::VdbAssignProcAddress(P, nullptr, &Fallback);
  EXPECT_EQ(P(), 2);
  vdb::VdbAssignProcAddress<TProc>(P, nullptr, nullptr);
  EXPECT_EQ(P, nullptr);
}

}  // namespace
