/*
 * Text helpers that read the backslash commands' arguments: lowercasing, trimming, splitting off
 * the first word, and reading on/off switches. Trim strips trailing semicolons too, so a command
 * typed with a final ';' reads the same as without it.
 */
#include "MetaText.h"

#include <cctype>

namespace vdbsql {

std::string Lower(std::string S) {
  for (char& C : S) C = static_cast<char>(std::tolower(static_cast<unsigned char>(C)));
  return S;
}

std::string Trim(const std::string& S) {
  size_t B = S.find_first_not_of(" \t\r\n");
  if (B == std::string::npos) return "";
  // Semicolons are stripped only at the end; a text of only blanks and semicolons yields an empty
  // string.
  size_t E = S.find_last_not_of(" \t\r\n;");
  return E == std::string::npos || E < B ? "" : S.substr(B, E - B + 1);
}

// Splits "word rest" at the first blank.
void SplitWord(const std::string& Text, std::string& Word, std::string& Rest) {
  size_t E = Text.find_first_of(" \t");
  Word = Text.substr(0, E);
  Rest = E == std::string::npos ? "" : Trim(Text.substr(E));
}

bool ParseOnOff(const std::string& Text, bool& Value) {
  const std::string L = Lower(Text);
  if (L == "on" || L == "true" || L == "1") Value = true;
  else if (L == "off" || L == "false" || L == "0") Value = false;
  else return false;
  return true;
}

}  // namespace vdbsql
