/*
 * Parses and quotes [owner.]name texts. ReadPart scans one plain or quoted part, and Parse needs
 * one or two parts that cover the whole text. When the strict parse fails, Split falls back to
 * cutting at the first dot.
 */
#include "driver/dbxvdb.ObjectName.h"

namespace vdb {

namespace {

bool IdentStart(unsigned char C) { return (C >= 'A' && C <= 'Z') || (C >= 'a' && C <= 'z') || C == '_' || C >= 0x80; }

bool IdentPart(unsigned char C) { return IdentStart(C) || (C >= '0' && C <= '9') || C == '$' || C == '#' || C == '@'; }

// Reads one part at Pos into Part; false when there is none.
bool ReadPart(const std::string& Text, size_t& Pos, std::string& Part) {
  Part.clear();
  if (Pos >= Text.size()) return false;
  // In a quoted part, a doubled quote adds one quote and a lone quote ends the part. An empty ""
  // part or an embedded zero byte is refused.
  if (Text[Pos] == '"') {
    for (++Pos; Pos < Text.size(); ++Pos) {
      if (Text[Pos] == '\0') return false;
      if (Text[Pos] != '"') {
        Part += Text[Pos];
      } else if (Pos + 1 < Text.size() && Text[Pos + 1] == '"') {
        Part += '"';
        ++Pos;
      } else {
        ++Pos;
        return !Part.empty();
      }
    }
    return false;  // unterminated
  }
  if (!IdentStart(static_cast<unsigned char>(Text[Pos]))) return false;
  const size_t Start = Pos;
  while (Pos < Text.size() && IdentPart(static_cast<unsigned char>(Text[Pos]))) ++Pos;
  Part = Text.substr(Start, Pos - Start);
  return true;
}

}  // namespace

bool TSQLObjectNameVDB::Parse(const std::string& Text, TSQLObjectNameVDB& Result) {
  size_t Pos = 0;
  std::string First, Second;
  if (!ReadPart(Text, Pos, First)) return false;
  if (Pos == Text.size()) {
    Result = {std::string(), First};
    return true;
  }
  if (Text[Pos] != '.') return false;
  ++Pos;
  if (!ReadPart(Text, Pos, Second) || Pos != Text.size()) return false;
  Result = {First, Second};
  return true;
}

TSQLObjectNameVDB TSQLObjectNameVDB::Split(const std::string& Text) {
  TSQLObjectNameVDB Result;
  if (Parse(Text, Result)) return Result;
  // For example, "a.b.c" fails Parse at its third part, so the owner becomes "a" and the name
  // "b.c".
  const size_t Dot = Text.find('.');
  if (Dot == std::string::npos) return {std::string(), Text};
  return {Text.substr(0, Dot), Text.substr(Dot + 1)};
}

std::string TSQLObjectNameVDB::Quote(const std::string& Part) {
  std::string R = "\"";
  // Doubles each quote, so a"b becomes "a""b".
  for (char C : Part) R += C == '"' ? std::string("\"\"") : std::string(1, C);
  return R + "\"";
}

std::string TSQLObjectNameVDB::Quoted() const { return Owner.empty() ? Quote(Name) : Quote(Owner) + "." + Quote(Name); }

}  // namespace vdb
