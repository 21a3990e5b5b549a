/*
 * Splits a typed path at its last slash, lists the directory part and keeps the names that start
 * with the name part. Folders are marked with "/", and files are filtered through the masks. The
 * longest common prefix of the sorted candidates then extends the typed text.
 */
#include "forms/FileCompletion.h"

#include <algorithm>
#include <filesystem>
#include <fnmatch.h>
#include <system_error>

namespace vcl {

namespace fs = std::filesystem;

bool MatchesFileMask(const std::string& Name, const std::string& Mask) {
  if (Mask == "*" || Mask == "*.*") return true;
  return ::fnmatch(Mask.c_str(), Name.c_str(), FNM_CASEFOLD) == 0;
}

TFileCompletion CompleteFileName(const std::string& Text, const std::vector<std::string>& Masks,
                                 const std::string& BaseDir) {
  TFileCompletion Result{Text, {}};
  const size_t Slash = Text.find_last_of('/');
  // For "data/rep", DirPart is "data/" and NamePart is "rep"; with no slash DirPart is empty and
  // the directory read is ".".
  const std::string DirPart = Slash == std::string::npos ? "" : Text.substr(0, Slash + 1);
  const std::string NamePart = Slash == std::string::npos ? Text : Text.substr(Slash + 1);

  fs::path Dir = DirPart.empty() ? fs::path(".") : fs::path(DirPart);
  if (Dir.is_relative() && !BaseDir.empty()) Dir = fs::path(BaseDir) / Dir;
  std::error_code Ec;
  fs::directory_iterator It(Dir, fs::directory_options::skip_permission_denied, Ec);
  // An unreadable directory returns the text unchanged with no candidates.
  if (Ec) return Result;
  for (; It != fs::directory_iterator(); It.increment(Ec)) {
    if (Ec) break;
    const std::string Name = It->path().filename().string();
    if (Name.compare(0, NamePart.size(), NamePart) != 0) continue;
    // Dot names appear only when the typed name starts with '.'.
    if (Name[0] == '.' && (NamePart.empty() || NamePart[0] != '.')) continue;
    std::error_code TypeEc;
    if (It->is_directory(TypeEc)) {
      Result.Candidates.push_back(Name + "/");
      continue;
    }
    if (std::any_of(Masks.begin(), Masks.end(), [&](const std::string& M) { return MatchesFileMask(Name, M); }))
      Result.Candidates.push_back(Name);
  }
  std::sort(Result.Candidates.begin(), Result.Candidates.end());
  if (Result.Candidates.empty()) return Result;
  std::string Common = Result.Candidates.front();
  for (const auto& C : Result.Candidates) {
    size_t N = 0;
    while (N < Common.size() && N < C.size() && Common[N] == C[N]) ++N;
    Common.resize(N);
  }
  // For example, candidates "report.db" and "reports/" share "report", so a typed "data/rep"
  // becomes "data/report". The text is only ever lengthened.
  if (Common.size() > NamePart.size()) Result.Text = DirPart + Common;
  return Result;
}

}  // namespace vcl
