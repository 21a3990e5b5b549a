// File-name completion for typed paths: the longest common continuation of
// the names in the typed directory that start with the typed name.
#pragma once

#include <string>
#include <vector>

namespace vcl {

struct TFileCompletion {
  std::string Text;                     // the typed text, completed as far as it is unambiguous
  std::vector<std::string> Candidates;  // the matching names (directories end in "/"), sorted
};

// Completes Text (relative names from BaseDir, or the current directory when
// BaseDir is empty). Files must match one of Masks ("*.db", "*.*" for all);
// directories always match. A single directory match gets its "/". Hidden
// names show only when the typed name starts with ".".
TFileCompletion CompleteFileName(const std::string& Text, const std::vector<std::string>& Masks,
                                 const std::string& BaseDir = "");
// Name (without directory) matches Mask as a file dialog matches it: "*.*"
// and "*" match every name; otherwise shell patterns, case-insensitive.
bool MatchesFileMask(const std::string& Name, const std::string& Mask);

}  // namespace vcl
