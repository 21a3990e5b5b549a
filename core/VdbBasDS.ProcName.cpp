// Names of stored procedures: the identifier check, quoting and splitting.
#include "core/VdbBasDS.ProcName.h"

#include <cctype>
#include <cstddef>

namespace vdb {

namespace {

// Bytes above 127 count as letters, so every byte of a multi-byte UTF-8 name passes.
bool IsWordStart(unsigned char C) { return std::isalpha(C) || C == '_' || C == '#' || C == '@' || C >= 0x80; }

// Digits and "$" are allowed only after the first character.
bool IsWordChar(unsigned char C) { return IsWordStart(C) || std::isdigit(C) || C == '$'; }

void SkipBlanks(const std::string& Text, size_t& I) {
  while (I < Text.size() && (Text[I] == ' ' || Text[I] == '\t')) ++I;
}

// Reads one part at I: a plain identifier or a double-quoted one, which
// takes no control character (a line break would end a statement's line).
bool ReadPart(const std::string& Text, size_t& I, std::string& Part) {
  Part.clear();
  SkipBlanks(Text, I);
  if (I < Text.size() && Text[I] == '"') {
    ++I;
    while (I < Text.size()) {
      const auto C = static_cast<unsigned char>(Text[I]);
      if (C < 0x20 || C == 0x7F) return false;
      if (C == '"') {
        // A doubled quote inside the quotes stands for one quote character.
        if (I + 1 < Text.size() && Text[I + 1] == '"') {
          Part.push_back('"');
          I += 2;
          continue;
        }
        ++I;
        SkipBlanks(Text, I);
        // An empty quoted part is rejected; blanks after it are skipped so the caller sees "." or
        // the end.
        return !Part.empty();
      }
      Part.push_back(static_cast<char>(C));
      ++I;
    }
    // Text that ends inside the quotes fails.
    return false;
  }
  const size_t From = I;
  while (I < Text.size() && IsWordChar(static_cast<unsigned char>(Text[I]))) ++I;
  Part = Text.substr(From, I - From);
  SkipBlanks(Text, I);
  // An empty run (as at a stray ".") or one starting with a digit fails the identifier check.
  return VdbIsIdentifier(Part);
}

}  // namespace

bool VdbIsIdentifier(const std::string& Text) {
  if (Text.empty() || !IsWordStart(static_cast<unsigned char>(Text[0]))) return false;
  for (const char C : Text)
    if (!IsWordChar(static_cast<unsigned char>(C))) return false;
  return true;
}

std::string VdbQuoteIdentifier(const std::string& Text) {
  // Plain identifiers stay as they are; a"b becomes "a""b" with quotes around it.
  if (VdbIsIdentifier(Text)) return Text;
  std::string Result = "\"";
  for (const char C : Text) {
    if (C == '"') Result.push_back('"');
    Result.push_back(C);
  }
  Result.push_back('"');
  return Result;
}

bool VdbSplitProcName(const std::string& Text, std::string& Owner, std::string& Name) {
  size_t I = 0;
  std::string First;
  if (!ReadPart(Text, I, First)) return false;
  // The whole text was one part: a name with no owner.
  if (I == Text.size()) {
    Owner.clear();
    Name = First;
    return true;
  }
  // Only a dot may follow the first part, so "a b" fails at "b".
  if (Text[I] != '.') return false;
  ++I;
  std::string Second;
  if (!ReadPart(Text, I, Second) || I != Text.size()) return false;
  Owner = First;
  Name = Second;
  return true;
}

}  // namespace vdb
