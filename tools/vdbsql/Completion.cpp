/*
 * Reads the line typed so far to decide what Tab offers for the word that begins at Start: a
 * backslash command's name, a file, a table name, or SQL keywords together with the tables the
 * statement names. CompletionContext splits the line into words with Words, where IsNameChar tells
 * names from separators. NamesTable spots the keywords after which a table name comes. SqlKeywords
 * and Matching then supply the candidates, kept when they start with the prefix in any case,
 * sorted and each given once.
 */
#include "Completion.h"

#include <algorithm>
#include <cctype>

#include "MetaText.h"

namespace vdbsql {

namespace {

// Dots count as name characters, so schema.table stays one word; any byte from 0x80 up counts too,
// so the bytes of a UTF-8 letter stay inside a name.
bool IsNameChar(char C) {
  return std::isalnum(static_cast<unsigned char>(C)) || C == '_' || C == '.' || C == '$' || C == '#' ||
         static_cast<unsigned char>(C) >= 0x80;
}

// The words of Text (names and numbers; other characters only separate them).
std::vector<std::string> Words(std::string_view Text) {
  std::vector<std::string> Out;
  // Blanks are dropped and each other separator becomes a word of one character: "a, b" gives the
  // words "a", "," and "b".
  for (size_t I = 0; I < Text.size();) {
    if (!IsNameChar(Text[I])) {
      if (!std::isspace(static_cast<unsigned char>(Text[I]))) Out.emplace_back(1, Text[I]);
      ++I;
      continue;
    }
    size_t E = I;
    while (E < Text.size() && IsNameChar(Text[E])) ++E;
    Out.emplace_back(Text.substr(I, E - I));
    I = E;
  }
  return Out;
}

// Compared in lower case, so FROM and from both mean that a table name comes next.
bool NamesTable(const std::string& Word) {
  const std::string L = Lower(Word);
  return L == "from" || L == "join" || L == "into" || L == "update" || L == "table";
}

}  // namespace

TCompletionContext CompletionContext(std::string_view Line, size_t Start) {
  TCompletionContext C;
  Start = std::min(Start, Line.size());
  const size_t First = Line.find_first_not_of(" \t");
  // A backslash as the first non-blank character makes the line a meta command.
  if (First != std::string_view::npos && Line[First] == '\\') {
    // The text between the backslash and Start; empty when Start is at or before the backslash.
    const std::string_view Before = Line.substr(First + 1, Start > First ? Start - First - 1 : 0);
    const size_t Blank = Before.find_first_of(" \t");
    // With no blank yet, the word at Start is still the command's name.
    if (Blank == std::string_view::npos) {
      C.Kind = ckCommand;
      return C;
    }
    const std::string Command = Lower(std::string(Before.substr(0, Blank)));
    // Which argument the word is: 1 for the first.
    size_t Argument = 0;
    bool InWord = false;
    for (char Ch : Before.substr(Blank)) {
      const bool Blanks = Ch == ' ' || Ch == '\t';
      if (!Blanks && !InWord) ++Argument;
      InWord = !Blanks;
    }
    ++Argument;
    // \i and \o take a file at any argument, \import only at its first; any other argument is
    // completed as a table.
    if (Command == "i" || Command == "o" || (Command == "import" && Argument == 1)) C.Kind = ckFile;
    else C.Kind = ckTable;
    return C;
  }
  // Only the words before Start decide this case: the last of them must be FROM, JOIN, INTO,
  // UPDATE or TABLE.
  const std::vector<std::string> Before = Words(Line.substr(0, Start));
  if (!Before.empty() && NamesTable(Before.back())) {
    C.Kind = ckTable;
    return C;
  }
  C.Kind = ckSql;
  // The tables come from the whole line, so a FROM list typed after the cursor still names columns
  // to offer.
  const std::vector<std::string> All = Words(Line);
  for (size_t I = 0; I + 1 < All.size(); ++I) {
    if (!NamesTable(All[I])) continue;
    // A list after FROM: a, b, c.
    for (size_t J = I + 1; J < All.size(); J += 2) {
      std::string Name = All[J];
      if (!IsNameChar(Name[0])) break;
      // Only the part after the last dot is kept: sys.systable gives systable.
      if (size_t Dot = Name.rfind('.'); Dot != std::string::npos) Name = Name.substr(Dot + 1);
      C.Tables.push_back(Name);
      if (J + 1 >= All.size() || All[J + 1] != ",") break;
    }
  }
  return C;
}

const std::vector<std::string>& SqlKeywords() {
  static const std::vector<std::string> kKeywords = {
      "select", "from",     "where",   "group",  "by",       "order",   "having", "insert", "into",
      "values", "update",   "set",     "delete", "create",   "table",   "view",   "index",  "drop",
      "alter",  "join",     "left",    "right",  "inner",    "outer",   "on",     "and",    "or",
      "not",    "null",     "is",      "in",     "like",     "between", "as",     "distinct", "union",
      "all",    "case",     "when",    "then",   "else",     "end",     "begin",  "call",   "procedure",
      "function", "declare", "commit",  "rollback", "grant",  "revoke",  "primary", "key",   "unique",
      "default", "integer", "varchar", "numeric", "timestamp", "date",   "count",  "asc",    "desc",
  };
  return kKeywords;
}

std::vector<std::string> Matching(std::vector<std::string> Candidates, std::string_view Prefix) {
  const std::string P = Lower(std::string(Prefix));
  std::vector<std::string> Out;
  for (std::string& C : Candidates)
    if (Lower(C.substr(0, P.size())) == P) Out.push_back(std::move(C));
  std::sort(Out.begin(), Out.end());
  // std::unique removes only adjacent equal strings, hence the sort first; two spellings that
  // differ only in case both stay.
  Out.erase(std::unique(Out.begin(), Out.end()), Out.end());
  return Out;
}

}  // namespace vdbsql
