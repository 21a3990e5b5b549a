// Captions with accelerators: "&User ID:" shows "User ID:" with the "U"
// marked and answers to Alt+U; "&&" shows one "&".
#pragma once

#include <string>

namespace vcl {

// The text shown for Caption.
std::string StripHotKey(const std::string& Caption);
// The accelerator of Caption in upper case, or 0.
char GetHotKey(const std::string& Caption);
// Where the accelerator sits in StripHotKey(Caption), or -1.
int GetHotKeyPos(const std::string& Caption);
// Caption answers to Alt+Key (case-insensitive).
bool IsAccel(char Key, const std::string& Caption);

}  // namespace vcl
