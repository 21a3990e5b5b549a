/*
 * A small SQL scanner and some string and file-name helpers. NextToken reads one token at a time
 * and classifies it by the section keyword last seen, joining multi-word keywords by looking
 * ahead. Each caller walks the tokens while tracking the current section. They extract the first
 * table of FROM with its owner, the ORDER BY columns with their directions, or the colon
 * parameters. Results are ';'-separated lists, which VdbExtractField takes apart again.
 */
#include "core/VdbUtil.h"

#include <cstdint>
#include <cstring>

#include "rtl/FileUtils.h"
#include "rtl/StrUtils.h"

namespace vdb {

namespace {

// Token kinds of the scanner. The nine from tkSelect to tkForUpdate are the
// section keywords; the section a caller keeps is one of them or tkNone.
enum TTokenKind : uint8_t {
  tkNone,
  tkTableName,
  tkFieldName,
  tkAscending,
  tkDescending,
  tkSelect,
  tkFrom,
  tkWhere,
  tkGroupBy,
  tkHaving,
  tkUnion,
  tkPlan,
  tkOrderBy,
  tkForUpdate,
  tkEnd,
  tkPredicate,
  tkValue,
  tkIsNull,
  tkIsNotNull,
  tkLike,
  tkAnd,
  tkOr,
  tkNumber,
  tkAllFields,
  tkComment,
  tkDistinct,
  tkAssignment,
};

// Relies on the enum order. Adding a kind between tkSelect and tkForUpdate makes it a section
// keyword.
bool IsSectionKeyword(TTokenKind Kind) { return Kind >= tkSelect && Kind <= tkForUpdate; }

// '\0' counts as a separator, so a word at the end of the text is finished like any other.
bool IsSeparator(char C) { return C == '\0' || C == '\n' || C == '\r' || C == ' ' || C == ','; }
bool IsQuote(char C) { return C == '"' || C == '\'' || C == '`'; }
bool IsPredicateChar(char C) { return C == '<' || C == '=' || C == '>'; }
bool IsDigit(char C) { return C >= '0' && C <= '9'; }

// Case-insensitive, so order, ORDER and Order match alike.
bool SameWord(const std::string& Text, const std::string& Keyword) {
  return vcl::AnsiCompareText(Text, Keyword) == 0;
}

// The text between the enclosing quotes, doubled quotes folded to one;
// empty when Text does not start with Quote.
std::string ExtractQuoted(const char* Begin, const char* End, char Quote) {
  std::string Result;
  if (Begin == End || *Begin != Quote) return Result;
  // Doubled quotes fold to one, so 'O''Neil' gives O'Neil. Reading stops at the first single
  // closing quote.
  for (const char* P = Begin + 1; P < End; ++P) {
    if (*P == Quote) {
      if (P + 1 < End && P[1] == Quote) {
        Result += Quote;
        ++P;
      } else {
        break;
      }
    } else {
      Result += *P;
    }
  }
  return Result;
}

struct TToken {
  TTokenKind Kind = tkEnd;  // what the token is
  std::string Text;         // its text (quotes removed, joined keywords)
};

// One scanner step over the zero-terminated text at Pos. Section changes how
// '*', DISTINCT and plain words are classified. With LookAhead false the
// multi-word keywords (IS NULL, GROUP BY, ...) are not joined: the look-ahead
// itself scans that way, which keeps every step flat (no recursion over a run
// of IS) and does not change which words match, since a joined keyword never
// equals the single word looked for.
TToken NextToken(const char*& Pos, TTokenKind Section, bool LookAhead = true);

// Scans the next token and consumes it only when its text is Word.
bool NextWordIs(const char*& Pos, TTokenKind Section, const std::string& Word) {
  // Scans on a copy of Pos, so a failed match consumes nothing.
  const char* Ahead = Pos;
  TToken Next = NextToken(Ahead, Section, false);
  if (!SameWord(Next.Text, Word)) return false;
  Pos = Ahead;
  return true;
}

TTokenKind ClassifyWord(std::string& Text, const char*& Pos, TTokenKind Section, bool DotSeen,
                        bool LookAhead) {
  static const std::string kDistinct = "DISTINCT", kAsc = "ASC", kAscending = "ASCENDING",
                           kDesc = "DESC", kDescending = "DESCENDING", kSelect = "SELECT",
                           kAnd = "AND", kOr = "OR", kLike = "LIKE", kIs = "IS", kNull = "NULL",
                           kNot = "NOT", kFrom = "FROM", kWhere = "WHERE", kGroup = "GROUP",
                           kBy = "BY", kHaving = "HAVING", kUnion = "UNION", kPlan = "PLAN",
                           kFor = "FOR", kUpdate = "UPDATE", kOrder = "ORDER";

  // Checks run in order. '*' counts as all fields only in SELECT, and a word after a dot is always
  // a field name. Keywords match without regard to case. Joining a keyword moves Pos past the
  // words it took.
  if (Text.empty()) return tkEnd;
  if (Text == "*" && Section == tkSelect) return tkAllFields;
  if (DotSeen) return tkFieldName;
  if (Section == tkSelect && SameWord(Text, kDistinct)) return tkDistinct;
  if (SameWord(Text, kAsc) || SameWord(Text, kAscending)) return tkAscending;
  if (SameWord(Text, kDesc) || SameWord(Text, kDescending)) return tkDescending;
  if (SameWord(Text, kSelect)) return tkSelect;
  if (SameWord(Text, kAnd)) return tkAnd;
  if (SameWord(Text, kOr)) return tkOr;
  if (SameWord(Text, kLike)) return tkLike;
  if (SameWord(Text, kIs)) {
    if (LookAhead) {
      // A bare IS and an "IS NOT x" without NULL give tkValue. The NOT NULL attempt uses Ahead, so
      // on failure Pos stays just after IS.
      if (NextWordIs(Pos, Section, kNull)) {
        Text = "IS NULL";
        return tkIsNull;
      }
      const char* Ahead = Pos;
      if (NextWordIs(Ahead, Section, kNot) && NextWordIs(Ahead, Section, kNull)) {
        Pos = Ahead;
        Text = "IS NOT NULL";
        return tkIsNotNull;
      }
    }
    return tkValue;
  }
  if (SameWord(Text, kFrom)) return tkFrom;
  if (SameWord(Text, kWhere)) return tkWhere;
  // GROUP, FOR or ORDER without the following word falls through and ends as a table or field
  // name.
  if (LookAhead && SameWord(Text, kGroup) && NextWordIs(Pos, Section, kBy)) {
    Text = "GROUP BY";
    return tkGroupBy;
  }
  if (SameWord(Text, kHaving)) return tkHaving;
  if (SameWord(Text, kUnion)) return tkUnion;
  if (SameWord(Text, kPlan)) return tkPlan;
  if (LookAhead && SameWord(Text, kFor) && NextWordIs(Pos, Section, kUpdate)) {
    Text = "FOR UPDATE";
    return tkForUpdate;
  }
  if (LookAhead && SameWord(Text, kOrder) && NextWordIs(Pos, Section, kBy)) {
    Text = "ORDER BY";
    return tkOrderBy;
  }
  // A bare NULL is a value. Any other word is a table name inside FROM and a field name elsewhere.
  if (SameWord(Text, kNull)) return tkValue;
  return Section == tkFrom ? tkTableName : tkFieldName;
}

TToken NextToken(const char*& Pos, TTokenKind Section, bool LookAhead) {
  // Start marks where the current token began. It stays null while separators are skipped.
  TToken Token;
  const char* Start = nullptr;
  bool DotSeen = false;
  for (;;) {
    const char C = *Pos;
    if (IsSeparator(C)) {
      if (Start != nullptr) {
        Token.Text.assign(Start, Pos);
        Token.Kind = ClassifyWord(Token.Text, Pos, Section, DotSeen, LookAhead);
        return Token;
      }
      // At the end of the text, the token keeps its default kind tkEnd with empty text.
      if (C == '\0') return Token;
      while (*Pos != '\0' && IsSeparator(*Pos)) ++Pos;
      continue;
    }
    // A quoted token followed by '.' is a table name, so "hr"."emp" gives hr as tkTableName. After
    // a dot it is a field name; otherwise it is a value.
    if (IsQuote(C)) {
      if (Start == nullptr) Start = Pos;
      const char* Open = Pos;
      ++Pos;
      while (*Pos != '\0' && *Pos != C) ++Pos;
      if (*Pos == '\0') {
        // Unclosed: the quote is an ordinary character of the token.
        Pos = Open + 1;
        continue;
      }
      ++Pos;
      Token.Text = ExtractQuoted(Start, Pos, C);
      Token.Kind = DotSeen ? tkFieldName : (*Pos == '.' ? tkTableName : tkValue);
      return Token;
    }
    if (C == '.') {
      // A dot ends the word before it as a table name, leaving Pos on the dot. The next call
      // consumes the dot, and the following word becomes a field name, so hr.emp gives hr then
      // emp.
      if (Start != nullptr) {
        Token.Text.assign(Start, Pos);
        Token.Kind = tkTableName;
        return Token;
      }
      DotSeen = true;
      ++Pos;
      continue;
    }
    if (C == '/') {
      if (Start == nullptr) Start = Pos;
      ++Pos;
      if (*Pos == '/') {
        while (*Pos != '\0' && *Pos != '\n' && *Pos != '\r') ++Pos;
        Token.Text.assign(Start, Pos);
        Token.Kind = tkComment;
        return Token;
      }
      if (*Pos == '*') {
        ++Pos;
        while (*Pos != '\0' && !(Pos[0] == '*' && Pos[1] == '/')) ++Pos;
        Token.Text.assign(Start, Pos);
        if (*Pos != '\0') Pos += 2;
        Token.Kind = tkComment;
        return Token;
      }
      continue;
    }
    // Predicate characters form their own token only at a token's start. Inside a word they belong
    // to it, so a=b is one word.
    if (IsPredicateChar(C) && Start == nullptr) {
      Start = Pos;
      while (IsPredicateChar(*Pos)) ++Pos;
      Token.Text.assign(Start, Pos);
      Token.Kind = tkPredicate;
      return Token;
    }
    // A number must start with a digit and may contain dots, as in 12.5; a word such as x1 stays a
    // word.
    if (IsDigit(C) && Start == nullptr) {
      Start = Pos;
      while (IsDigit(*Pos) || *Pos == '.') ++Pos;
      Token.Text.assign(Start, Pos);
      Token.Kind = tkNumber;
      return Token;
    }
    // := is an assignment. A lone ':' joins the word, so :id is scanned as one word, which
    // VdbGetParamsFromSQL relies on.
    if (C == ':') {
      if (Start == nullptr) Start = Pos;
      ++Pos;
      if (*Pos == '=') {
        ++Pos;
        Token.Text.assign(Start, Pos);
        Token.Kind = tkAssignment;
        return Token;
      }
      continue;
    }
    if (Start == nullptr) Start = Pos;
    ++Pos;
  }
}

}  // namespace

namespace {

// The first table of the FROM clause as owner and name (the owner empty
// when the name is not qualified); false when there is none.
bool FirstTableOfSQL(const std::string& SQL, std::string& Owner, std::string& Name) {
  const char* Pos = SQL.c_str();
  TTokenKind Section = tkNone;
  for (;;) {
    // The first loop skips to FROM, tracking sections on the way; text without FROM gives false.
    TToken Token = NextToken(Pos, Section);
    if (Token.Kind == tkEnd) return false;
    if (IsSectionKeyword(Token.Kind)) Section = Token.Kind;
    if (Token.Kind == tkFrom) break;
  }
  for (;;) {
    TToken Token = NextToken(Pos, Section);
    if (Token.Kind == tkEnd) return false;
    if (IsSectionKeyword(Token.Kind)) {
      Section = Token.Kind;
      // Reaching another section before any name gives false.
      if (Section != tkFrom) return false;
      continue;
    }
    if (Token.Kind == tkTableName || Token.Kind == tkValue) {
      Name = std::move(Token.Text);
      Owner.clear();
      // A following field name means the name was qualified. For from hr.emp, Owner becomes hr and
      // Name becomes emp. For from emp where, the next token is WHERE and Owner stays empty.
      TToken Next = NextToken(Pos, Section);
      if (Next.Kind == tkFieldName) {
        Owner = std::move(Name);
        Name = std::move(Next.Text);
      }
      return true;
    }
  }
}

}  // namespace

std::string VdbGetTableNameFromSQL(const std::string& SQL) {
  std::string Owner, Name;
  return FirstTableOfSQL(SQL, Owner, Name) ? Name : std::string();
}

std::string VdbGetTableOwnerFromSQL(const std::string& SQL) {
  std::string Owner, Name;
  return FirstTableOfSQL(SQL, Owner, Name) ? Owner : std::string();
}

// Columns go to the result and directions to a parallel list, both ';'-separated. DESC applies to
// the preceding column, and ASC or no keyword gives ASC. For order by a desc, b, the result is
// "a;b" and Directions is "DESC;ASC".
std::string VdbGetOrderByFromSQL(const std::string& SQL, std::string& Directions) {
  static const std::string kSeparator = ";", kAsc = "ASC", kDesc = "DESC";
  std::string Result;
  Directions.clear();
  const char* Pos = SQL.c_str();
  TTokenKind Section = tkNone;
  for (;;) {
    TToken Token = NextToken(Pos, Section);
    if (Token.Kind == tkEnd) return Result;
    if (IsSectionKeyword(Token.Kind)) Section = Token.Kind;
    if (Token.Kind == tkOrderBy) break;
  }
  bool Pending = false;
  // Scanning stops at the next section keyword or at the end of the text.
  while (Section == tkOrderBy) {
    TToken Token = NextToken(Pos, Section);
    if (Token.Kind == tkEnd) break;
    switch (Token.Kind) {
      case tkFieldName:
      case tkValue:
      case tkNumber:
        if (Pending) VdbConcateEmptyField(Directions, kSeparator, kAsc);
        VdbConcateEmptyField(Result, kSeparator, Token.Text);
        Pending = true;
        break;
      case tkDescending:
        VdbConcateEmptyField(Directions, kSeparator, kDesc);
        Pending = false;
        break;
      default:
        if (IsSectionKeyword(Token.Kind)) Section = Token.Kind;
        break;
    }
  }
  // The last column gets its default direction here.
  if (Pending) VdbConcateEmptyField(Directions, kSeparator, kAsc);
  return Result;
}

// Takes each field-name token holding a ':' with at least one character after it. The name runs up
// to a space, ')' or ','. For where id = :id the result is id; for a=:x it is x. Words inside FROM
// are table names and are skipped.
std::string VdbGetParamsFromSQL(const std::string& SQL) {
  static const std::string kSeparator = ";";
  std::string Result;
  const char* Pos = SQL.c_str();
  TTokenKind Section = tkNone;
  for (;;) {
    TToken Token = NextToken(Pos, Section);
    if (Token.Kind == tkEnd) return Result;
    if (IsSectionKeyword(Token.Kind)) {
      Section = Token.Kind;
      continue;
    }
    if (Token.Kind != tkFieldName) continue;
    const std::string& Text = Token.Text;
    const size_t Colon = Text.find(':');
    if (Colon == std::string::npos || Colon + 1 >= Text.size()) continue;
    const size_t NameEnd = Text.find_first_of(" ),", Colon + 1);
    VdbConcateEmptyField(Result, kSeparator,
                         Text.substr(Colon + 1, NameEnd == std::string::npos ? std::string::npos
                                                                              : NameEnd - Colon - 1));
  }
}

// Appends even an empty Value, so ("a", ";", "") gives "a;".
void VdbConcateField(std::string& Dest, const std::string& Separator, const std::string& Value) {
  if (!Dest.empty()) Dest += Separator;
  Dest += Value;
}

// An empty Value is dropped, so a list never gains an empty entry.
void VdbConcateEmptyField(std::string& Dest, const std::string& Separator, const std::string& Value) {
  if (Value.empty()) return;
  if (!Dest.empty()) Dest += Separator;
  Dest += Value;
}

// Entries are counted from 1. For ("a;b;c", ';', 2) the result is b. An Index below 1 or past the
// last entry, or an empty Text, gives an empty string.
std::string VdbExtractField(const std::string& Text, char Separator, int Index) {
  if (Index < 1) return std::string();
  size_t EntryStart = 0;
  int Number = 1;
  while (EntryStart < Text.size()) {
    const size_t EntryEnd = Text.find(Separator, EntryStart);
    if (Number == Index) {
      return Text.substr(EntryStart, EntryEnd == std::string::npos ? std::string::npos
                                                                    : EntryEnd - EntryStart);
    }
    if (EntryEnd == std::string::npos) break;
    EntryStart = EntryEnd + 1;
    ++Number;
  }
  return std::string();
}

// True only for a leading delimiter, ./ or ../; dir/file is not a path here.
bool VdbIsPath(const std::string& FileName) {
  auto IsDelimiter = [&](size_t I) {
    return I < FileName.size() && (FileName[I] == '/' || FileName[I] == '\\');
  };
  if (IsDelimiter(0)) return true;
  if (FileName.size() >= 2 && FileName[0] == '.' && IsDelimiter(1)) return true;
  return FileName.size() >= 3 && FileName[0] == '.' && FileName[1] == '.' && IsDelimiter(2);
}

std::string VdbExtractFilePrefix(const std::string& FileName) {
  std::string Name = FileName;
  // The directory is removed only for a drive or a path-like name. The extension is always
  // dropped, so C:\lib\client.dll gives client, while sub/client.dll gives sub/client.
  if (!vcl::ExtractFileDrive(FileName).empty() || VdbIsPath(FileName)) {
    Name = vcl::ExtractFileName(FileName);
  }
  return vcl::ChangeFileExt(Name, "");
}

std::string VdbReplaceChar(const std::string& Chars, const std::string& Replacement, const std::string& Text) {
  std::string Result;
  Result.reserve(Text.size());
  for (const char C : Text) {
    // Each character found in Chars becomes the whole Replacement string, which may be empty.
    if (Chars.find(C) != std::string::npos) {
      Result += Replacement;
    } else {
      Result += C;
    }
  }
  return Result;
}

char* VdbTrimTrailBlanks(char* Text) {
  if (Text == nullptr) return Text;
  size_t Length = std::strlen(Text);
  while (Length > 0 && static_cast<unsigned char>(Text[Length - 1]) <= 32) --Length;
  Text[Length] = '\0';
  return Text;
}

}  // namespace vdb
