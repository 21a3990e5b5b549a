/*
 * Feeds short SQL texts to LexSql and checks the result: each token's kind, decoded value and raw
 * text, its line, column and byte offset, the gap of spaces and comments before it, and the syntax
 * error raised when a quoted or commented run never closes. Describe flattens a result into one
 * string to compare, and every successful result must end in a tkEnd token.
 */
#include <gtest/gtest.h>

#include "dbsrv/DialectLexer.h"

using namespace vdbsrv;

namespace {

std::string Describe(const LexResult& R) {
  std::string S;
  for (const Token& T : R.tokens) {
    if (T.kind == tkEnd) break;
    // The letter is picked with the kind as the index, so this table must follow the kind order.
    // An empty decoded value prints the raw text instead, which is why the empty literal shows as
    // s:''.
    static const char* Kinds[] = {"w", "q", "s", "n", "b", "h", "o", "e"};
    S += std::string(Kinds[T.kind]) + ":" + T.value + (T.value.empty() ? std::string(T.text) : "") + " ";
  }
  return S;
}

TEST(DialectLexer, TokenKindsAndDecodedValues) {
  struct Case {
    const char* Text;
    const char* Tokens;
  } Cases[] = {
      {"select a from t", "w:select w:a w:from w:t "},
      {"'it''s' \"my \"\"col\"\"\"", "s:it's q:my \"col\" "},
      {"[odd name] `x`", "q:odd name q:x "},
      {"x'0aFF' 12 1.5 .5e3 0x1F 3e", "b:0aFF n:12 n:1.5 n:.5e3 n:0x1F n:3 w:e "},
      {"? :name ::x ?12", "h:? h:name o:: h:x h:12 "},
      {"a||b<>c!=d<=e>=f==g<<h>>i->j->>k",
       "w:a o:|| w:b o:<> w:c o:!= w:d o:<= w:e o:>= w:f o:== w:g o:<< "
       "w:h o:>> w:i o:-> w:j o:->> w:k "},
      {"'a;b' ; 'c--d' /* ; */ -- ;\n e // ;", "s:a;b o:; s:c--d w:e "},
      {"tab_type, x$1, #tmp, @v", "w:tab_type o:, w:x$1 o:, w:#tmp o:, w:@v "},
      {"''", "s:'' "},
      {"$$a; 'b$$ $f$x$$y$f$ $1", "s:a; 'b s:x$$y o:$ n:1 "},
  };
  // In these cases "3e" has no exponent digits, so it is expected as the number 3 followed by the
  // word e. Likewise "$1" is expected as the operator $ followed by the number 1.
  for (const Case& C : Cases) {
    LexResult R = LexSql(C.Text);
    ASSERT_TRUE(R.ok) << C.Text;
    EXPECT_EQ(Describe(R), C.Tokens) << C.Text;
    EXPECT_EQ(R.tokens.back().kind, tkEnd);
  }
}

TEST(DialectLexer, KeepsPositionsAndGaps) {
  LexResult R = LexSql("select\n  x, // note\n\t'y'");
  ASSERT_TRUE(R.ok);
  ASSERT_EQ(R.tokens.size(), 5u);
  EXPECT_EQ(R.tokens[1].pos.line, 2);
  EXPECT_EQ(R.tokens[1].pos.column, 3);
  // "select\n" is 7 bytes and two spaces follow, so x sits at offset 9. Columns count from 1,
  // which gives column 3.
  EXPECT_EQ(R.tokens[1].pos.offset, 9);
  EXPECT_EQ(R.tokens[3].pos.line, 3);
  EXPECT_EQ(R.tokens[3].pos.column, 2);
  // "//" comments reach SQLite as "--" comments.
  EXPECT_EQ(R.tokens[3].gap, " -- note\n\t");
  EXPECT_TRUE(R.tokens[0].Is("SELECT"));
}

TEST(DialectLexer, UnterminatedRunsAreSyntaxErrorsAtTheirStart) {
  struct Case {
    const char* Text;
    int32_t Line;
    int32_t Column;
    const char* Message;
  } Cases[] = {
      {"select 'abc", 1, 8, "Syntax error near ''' on line 1"},
      {"select\n\"abc", 2, 1, "Syntax error near '\"' on line 2"},
      {"select 1 /* never closed", 1, 10, "Syntax error near '/*' on line 1"},
      {"select [x", 1, 8, "Syntax error near '[' on line 1"},
      {"select x'0a", 1, 9, "Syntax error near ''' on line 1"},
      {"as $body$ begin end $$", 1, 4, "Syntax error near '$body$' on line 1"},
  };
  for (const Case& C : Cases) {
    LexResult R = LexSql(C.Text);
    ASSERT_FALSE(R.ok) << C.Text;
    EXPECT_EQ(R.error.code, -131);
    EXPECT_EQ(R.error.sqlState, "42W04");
    EXPECT_EQ(R.error.pos.line, C.Line) << C.Text;
    // The position is the run's opening delimiter, so in "select x'0a" it is the quote at column
    // 9, not the x.
    EXPECT_EQ(R.error.pos.column, C.Column) << C.Text;
    EXPECT_EQ(R.error.message, C.Message);
    EXPECT_TRUE(R.tokens.empty());
  }
}

TEST(DialectLexer, NulBytesAndHighBytesDoNotStopTheScan) {
  // The explicit length 16 keeps the NUL inside the string; a plain C string would end there.
  std::string Text("select '\0' , \xE9t\xE9", 16);
  LexResult R = LexSql(Text);
  ASSERT_TRUE(R.ok);
  ASSERT_EQ(R.tokens.size(), 5u);
  EXPECT_EQ(R.tokens[1].value, std::string(1, '\0'));
  EXPECT_EQ(R.tokens[3].text, "\xE9t\xE9");
}

}  // namespace
