/*
 * Each '&' in a caption is dropped and the character after it is kept, so "&&" shows "&". The
 * first '&' followed by any other character marks the accelerator at its shown position.
 */
#include "forms/Accelerators.h"

#include <cctype>

namespace vcl {

namespace {

char Upper(char C) { return static_cast<char>(std::toupper(static_cast<unsigned char>(C))); }

}  // namespace

std::string StripHotKey(const std::string& Caption) {
  std::string Result;
  for (size_t i = 0; i < Caption.size(); ++i) {
    if (Caption[i] == '&' && i + 1 < Caption.size()) ++i;
    Result += Caption[i];
  }
  return Result;
}

int GetHotKeyPos(const std::string& Caption) {
  int Shown = 0;
  for (size_t i = 0; i < Caption.size(); ++i, ++Shown) {
    if (Caption[i] != '&' || i + 1 >= Caption.size()) continue;
    ++i;
    // For "A&&B&C": the "&&" counts as one shown character, so 'C' is at position 3, and
    // StripHotKey gives "A&BC".
    if (Caption[i] != '&') return Shown;
  }
  return -1;
}

char GetHotKey(const std::string& Caption) {
  const int Pos = GetHotKeyPos(Caption);
  return Pos < 0 ? 0 : Upper(StripHotKey(Caption)[static_cast<size_t>(Pos)]);
}

bool IsAccel(char Key, const std::string& Caption) {
  const char Hot = GetHotKey(Caption);
  return Hot != 0 && Hot == Upper(Key);
}

}  // namespace vcl
