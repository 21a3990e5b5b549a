// Small text helpers the backslash commands share to read their arguments.
#pragma once

#include <string>

namespace vdbsql {

std::string Lower(std::string S);
// Without leading blanks and trailing blanks and semicolons.
std::string Trim(const std::string& S);
// Splits "word rest" at the first blank.
void SplitWord(const std::string& Text, std::string& Word, std::string& Rest);
// on/true/1 or off/false/0; false for anything else.
bool ParseOnOff(const std::string& Text, bool& Value);

}  // namespace vdbsql
