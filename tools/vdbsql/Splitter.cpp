/*
 * Splits script text into statements and backslash commands by scanning each line one character at
 * a time. A state (quote, bracket, block comment or dollar quote) carries across line breaks.
 * Words outside quotes drive a count of open begin and case blocks, so a ';' inside a block body
 * does not end the statement. A begin or end is only settled once the token after it is known.
 * SplitScript feeds every line to one TStatementSplitter and then calls Finish; AddLine can also
 * be fed one line at a time.
 */
#include "Splitter.h"

#include <algorithm>
#include <cctype>

namespace vdbsql {

namespace {

// '$', '@', '#' and every byte from 0x80 count as word characters, so UTF-8 identifiers and names
// such as @var stay one word.
bool IsWordChar(unsigned char C) { return std::isalnum(C) || C == '_' || C == '$' || C == '@' || C == '#' || C >= 0x80; }

// A tag cannot begin with a digit; DollarTagLength accepts digits only after the first tag
// character.
bool IsTagStart(unsigned char C) { return std::isalpha(C) || C == '_' || C == '#' || C == '@' || C >= 0x80; }

// The length of the dollar quote's tag ("$$", "$body$") starting at Pos, 0 when
// none starts there ($1 is a parameter marker, not a tag).
size_t DollarTagLength(const std::string& Line, size_t Pos) {
  // Example: for "$body$" at Pos 0, E walks over b,o,d,y to 5, where a '$' stands, giving 6. For
  // "$$" the answer is 2. For "$1" the loop stops at once and Line[1] is not '$', giving 0.
  size_t E = Pos + 1;
  while (E < Line.size() && (IsTagStart(static_cast<unsigned char>(Line[E])) ||
                             (E > Pos + 1 && std::isdigit(static_cast<unsigned char>(Line[E])))))
    ++E;
  return E < Line.size() && Line[E] == '$' ? E + 1 - Pos : 0;
}

std::string Lower(std::string S) {
  for (char& C : S) C = static_cast<char>(std::tolower(static_cast<unsigned char>(C)));
  return S;
}

std::string Trim(const std::string& S) {
  size_t B = 0, E = S.size();
  while (B < E && std::isspace(static_cast<unsigned char>(S[B]))) ++B;
  while (E > B && std::isspace(static_cast<unsigned char>(S[E - 1]))) --E;
  return S.substr(B, E - B);
}

// An exact comparison; callers pass words already lowered.
bool OneOf(const std::string& W, std::initializer_list<const char*> Words) {
  return std::any_of(Words.begin(), Words.end(), [&](const char* X) { return W == X; });
}

}  // namespace

void TStatementSplitter::Reset() {
  FText.clear();
  FState = sNormal;
  FDollarTag.clear();
  FDepth = 0;
  FPendingBegin = FPendingEnd = false;
  FSignificant = false;
}

// Next is the lowered word that follows begin or end, ";" for a semicolon, or "" for any other
// token.
void TStatementSplitter::SettleKeyword(const std::string& Next) {
  if (FPendingBegin) {
    FPendingBegin = false;
    // "begin transaction" and SQLite's "begin;" start a transaction, not a block.
    if (!OneOf(Next, {";", "transaction", "tran", "work", "deferred", "immediate", "exclusive"})) ++FDepth;
  }
  if (FPendingEnd) {
    FPendingEnd = false;
    // "end if", "end loop" ... close statements whose start is not counted.
    if (!OneOf(Next, {"if", "loop", "for", "while", "repeat"}) && FDepth > 0) --FDepth;
  }
}

void TStatementSplitter::Word(const std::string& W) {
  // This is saved before SettleKeyword clears FPendingEnd. Example: "begin case … end case; end;"
  // gives depth 1, then 2; "end case" drops it to 1, so the inner ';' is kept; "end;" brings it to
  // 0 and ends the statement.
  const bool AfterEnd = FPendingEnd;
  SettleKeyword(W);
  if (AfterEnd && OneOf(W, {"case", "if", "loop", "for", "while", "repeat"})) return;  // part of "end case" etc.
  if (W == "begin") FPendingBegin = true;
  else if (W == "case") ++FDepth;
  else if (W == "end") FPendingEnd = true;
}

// The ';' itself is never added. Stretches holding only blanks or comments produce no item.
void TStatementSplitter::EndStatement(std::vector<TScriptItem>& Out) {
  if (FSignificant) Out.push_back({false, Trim(FText), FStartLine});
  FText.clear();
  FDepth = 0;
  FPendingBegin = FPendingEnd = false;
  FSignificant = false;
}

void TStatementSplitter::AddLine(const std::string& Line, std::vector<TScriptItem>& Out) {
  ++FLineNo;
  // A backslash only counts at the start of a line in normal state. An unfinished statement stays
  // open and goes on with the next line.
  if (FState == sNormal) {
    size_t First = Line.find_first_not_of(" \t\r");
    if (First != std::string::npos && Line[First] == '\\') {
      Out.push_back({true, Trim(Line.substr(First + 1)), FLineNo});
      return;
    }
  }
  // FStartLine is the line of the first significant character, not of any comment before it.
  auto MarkSignificant = [&]() {
    if (!FSignificant) {
      FSignificant = true;
      FStartLine = FLineNo;
    }
  };
  const size_t N = Line.size();
  size_t I = 0;
  while (I < N) {
    const char C = Line[I];
    const char Next = I + 1 < N ? Line[I + 1] : '\0';
    switch (FState) {
      case sSingle:
      case sDouble:
      case sBacktick:
      case sBracket: {
        const char Close = FState == sSingle ? '\'' : FState == sDouble ? '"' : FState == sBacktick ? '`' : ']';
        FText += C;
        ++I;
        if (C == Close) {
          // For brackets the first ']' always closes.
          if (Next == Close && FState != sBracket) {  // a doubled quote stays inside
            FText += Next;
            ++I;
          } else {
            FState = sNormal;
          }
        }
        continue;
      }
      // A comment is kept only once the statement has begun; comments before it are dropped.
      case sBlockComment:
        if (C == '*' && Next == '/') {
          if (FSignificant) FText += "*/";
          I += 2;
          FState = sNormal;
        } else {
          if (FSignificant) FText += C;
          ++I;
        }
        continue;
      case sDollar: {
        // Only the same tag closes it; quotes, comments and ';' inside are text.
        const size_t Close = Line.find(FDollarTag, I);
        if (Close == std::string::npos) {
          FText += Line.substr(I);
          I = N;
        } else {
          // The text up to and including the closing tag is kept; the opening tag was already
          // appended.
          FText += Line.substr(I, Close + FDollarTag.size() - I);
          I = Close + FDollarTag.size();
          FState = sNormal;
          FDollarTag.clear();
        }
        continue;
      }
      case sNormal:
        break;
    }
    if (C == '$') {
      if (const size_t TagLength = DollarTagLength(Line, I)) {
        // A dollar quote, like any punctuation, settles a pending begin as opening a block and a
        // pending end as closing one.
        SettleKeyword("");
        MarkSignificant();
        FDollarTag = Line.substr(I, TagLength);
        FText += FDollarTag;
        I += TagLength;
        FState = sDollar;
        continue;
      }
    }
    if (IsWordChar(static_cast<unsigned char>(C))) {
      size_t E = I;
      while (E < N && IsWordChar(static_cast<unsigned char>(Line[E]))) ++E;
      MarkSignificant();
      std::string W = Line.substr(I, E - I);
      FText += W;
      Word(Lower(W));
      I = E;
      continue;
    }
    // '//' also starts a line comment; the rest of the line is kept only within a statement.
    if ((C == '-' && Next == '-') || (C == '/' && Next == '/')) {
      if (FSignificant) FText += Line.substr(I);
      break;
    }
    if (C == '/' && Next == '*') {
      if (FSignificant) FText += "/*";
      I += 2;
      FState = sBlockComment;
      continue;
    }
    if (C == ';') {
      // Settling first lets "end;" close its block before the depth test, and keeps "begin;" from
      // opening one.
      SettleKeyword(";");
      ++I;
      if (FDepth == 0) {
        EndStatement(Out);
      } else {
        FText += C;
      }
      continue;
    }
    if (std::isspace(static_cast<unsigned char>(C))) {
      if (FSignificant) FText += C;
      ++I;
      continue;
    }
    SettleKeyword("");
    MarkSignificant();
    FText += C;
    ++I;
    if (C == '\'') FState = sSingle;
    else if (C == '"') FState = sDouble;
    else if (C == '`') FState = sBacktick;
    else if (C == '[') FState = sBracket;
  }
  // Each line of a begun statement ends in '\n' so its layout survives; Trim drops the last one.
  if (FSignificant) FText += '\n';
}

void TStatementSplitter::Finish(std::vector<TScriptItem>& Out) {
  // Text inside an unclosed quote or block is still emitted. The scanner state is then reset.
  SettleKeyword("");
  EndStatement(Out);
  FState = sNormal;
  FDollarTag.clear();
}

std::vector<TScriptItem> SplitScript(const std::string& Text) {
  TStatementSplitter S;
  std::vector<TScriptItem> Out;
  size_t Pos = 0;
  // '<=' lets the last line without a '\n' be read. Example: for "a;\n", the empty tail at Pos 3
  // hits the break, so no extra line is counted; empty text yields no items.
  while (Pos <= Text.size()) {
    size_t E = Text.find('\n', Pos);
    if (E == std::string::npos) E = Text.size();
    std::string Line = Text.substr(Pos, E - Pos);
    // CRLF line ends lose their '\r'.
    if (!Line.empty() && Line.back() == '\r') Line.pop_back();
    if (E == Text.size() && Line.empty()) break;
    S.AddLine(Line, Out);
    Pos = E + 1;
  }
  S.Finish(Out);
  return Out;
}

}  // namespace vdbsql
