/*
 * Turns fields and query text into what browse mode needs. PrintType maps a field type onto the
 * printers' column types, which decide both a cell's text (AppendCellText) and its alignment
 * (IsNumericField). TopLevelWords scans a query into lower-case words at parenthesis depth zero,
 * and ReadsOneTable judges from those words whether the rows may be edited. SplitMasterDetail cuts
 * the \browse argument in two.
 */
#include "BrowseText.h"

#include <cctype>
#include <memory>

#include "MetaText.h"
#include "ValueText.h"
#include "db/DB.h"

namespace vdbsql {

namespace {

// The printers' column type for a field's type.
vdb::TVantorFieldTypes PrintType(vcl::TFieldType Type) {
  // Types not listed fall to vtString, which AppendCellText writes through AsString rather than
  // the printers.
  switch (Type) {
    case vcl::ftSmallint:
    case vcl::ftInteger:
    case vcl::ftWord:
    case vcl::ftAutoInc: return vdb::vtInteger;
    case vcl::ftLargeint: return vdb::vtInt64;
    case vcl::ftFloat: return vdb::vtFloat;
    case vcl::ftCurrency:
    case vcl::ftBCD:
    case vcl::ftFMTBcd: return vdb::vtCurrency;
    case vcl::ftDate: return vdb::vtDate;
    case vcl::ftTime: return vdb::vtTime;
    case vcl::ftDateTime:
    case vcl::ftTimeStamp: return vdb::vtDateTime;
    case vcl::ftBoolean: return vdb::vtBoolean;
    case vcl::ftBytes:
    case vcl::ftVarBytes: return vdb::vtBinary;
    default: return vdb::vtString;
  }
}

}  // namespace

bool IsNumericField(const vcl::TField& Field) { return IsNumericType(PrintType(Field.DataType())); }

void AppendCellText(std::string& Out, vcl::TField& Field, const std::string& NullText, int32_t Decimals) {
  if (Field.IsNull()) {
    Out += NullText;
    return;
  }
  if (Field.IsBlob()) {
    // A long value is not read for the grid beyond its length.
    std::unique_ptr<vcl::TStream> Stream = Field.DataSet()->CreateBlobStream(&Field, vcl::bmRead);
    // A missing stream counts as size 0; for example, a 512-byte binary blob shows as "(512
    // bytes)".
    const int64_t Size = Stream ? Stream->Size() : 0;
    const bool Text = Field.DataType() == vcl::ftMemo || Field.DataType() == vcl::ftFmtMemo;
    Out += "(" + std::to_string(Size) + (Text ? " chars)" : " bytes)");
    return;
  }
  const vdb::TVantorFieldTypes Type = PrintType(Field.DataType());
  if (Type == vdb::vtString) {
    Out += Field.AsString();
    return;
  }
  AppendPlainText(Out, Field.Value(), Type, Decimals);
}

namespace {

// The words of a query outside quotes, comments and parentheses, lower
// case; a comma at that level is a word of its own.
std::vector<std::string> TopLevelWords(const std::string& SQL) {
  std::vector<std::string> Words;
  int Depth = 0;
  const size_t N = SQL.size();
  for (size_t I = 0; I < N;) {
    const char C = SQL[I];
    // A quoted name or literal becomes the single word "?", so keywords inside it are not seen. An
    // unclosed quote runs to the end of the text.
    if (C == '\'' || C == '"' || C == '`' || C == '[') {
      const char Close = C == '[' ? ']' : C;
      for (++I; I < N && SQL[I] != Close; ++I) {
      }
      ++I;
      if (Depth == 0) Words.push_back("?");  // a name or a literal
    } else if (C == '-' && I + 1 < N && SQL[I + 1] == '-') {
      while (I < N && SQL[I] != '\n') ++I;
    } else if (C == '/' && I + 1 < N && SQL[I + 1] == '*') {
      const size_t End = SQL.find("*/", I + 2);
      I = End == std::string::npos ? N : End + 2;
    } else if (C == '(') {
      ++Depth;
      ++I;
    } else if (C == ')') {
      // After a stray ')' the depth stays below zero, and from then on no words are collected.
      --Depth;
      ++I;
    } else if (std::isalnum(static_cast<unsigned char>(C)) || C == '_') {
      // A word runs on through dots, so a qualified name such as s.t stays one word.
      const size_t Start = I;
      while (I < N && (std::isalnum(static_cast<unsigned char>(SQL[I])) || SQL[I] == '_' || SQL[I] == '.')) ++I;
      if (Depth == 0) Words.push_back(Lower(SQL.substr(Start, I - Start)));
    } else {
      // Other punctuation is dropped; only commas and semicolons matter to ReadsOneTable.
      if (Depth == 0 && (C == ',' || C == ';')) Words.emplace_back(1, C);
      ++I;
    }
  }
  return Words;
}

}  // namespace

bool ReadsOneTable(const std::string& SQL) {
  const std::vector<std::string> Words = TopLevelWords(SQL);
  // Example: "select a, b from t where x in (select y from u)" yields select a , b from t where x
  // in, with the subquery skipped. It has one FROM and no comma inside it, so the result is true.
  // "select * from a, b" meets a comma while InFrom is set and gives false.
  if (Words.empty() || Words[0] != "select") return false;
  bool InFrom = false;
  int Froms = 0;
  for (const std::string& W : Words) {
    if (W == "distinct" || W == "join" || W == "group" || W == "union" || W == "intersect" || W == "except" ||
        W == ";")
      return false;
    if (W == "from") {
      InFrom = true;
      ++Froms;
    } else if (W == "where" || W == "order" || W == "having" || W == "limit" || W == "for") {
      InFrom = false;
    } else if (InFrom && W == ",") {
      return false;
    }
  }
  // A SELECT without a FROM gives false here.
  return Froms == 1;
}

void SplitMasterDetail(const std::string& Text, std::string& Master, std::string& Detail) {
  char Quote = 0;
  // The loop stops one short of the end because ";;" needs two characters. A quote ends at the
  // same character, so a doubled quote just closes and reopens.
  for (size_t I = 0; I + 1 < Text.size(); ++I) {
    const char C = Text[I];
    if (Quote != 0) {
      if (C == Quote) Quote = 0;
    } else if (C == '\'' || C == '"') {
      Quote = C;
    } else if (C == ';' && Text[I + 1] == ';') {
      // Example: "select * from m ;; select * from d" gives Master "select * from m" and Detail
      // "select * from d".
      Master = Trim(Text.substr(0, I));
      Detail = Trim(Text.substr(I + 2));
      return;
    }
  }
  // With no ";;" outside quotes, the whole text is the master.
  Master = Trim(Text);
  Detail.clear();
}

}  // namespace vdbsql
