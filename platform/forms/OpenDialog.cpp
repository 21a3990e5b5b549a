/*
 * Parses the dialog's filter, resolves chosen names and checks them against the file system, and
 * runs the dialog through the installed presenter. Execute stores only the resolved absolute name.
 */
#include "forms/OpenDialog.h"

#include <filesystem>
#include <system_error>

#include "forms/Presenter.h"
#include "rtl/FileUtils.h"
#include "rtl/StrUtils.h"

namespace vcl {

namespace fs = std::filesystem;

namespace {

// Empty parts are kept: "a||b" split at '|' gives "a", "", "b", and an empty text gives one empty
// part.
std::vector<std::string> SplitAt(const std::string& Text, char Separator) {
  std::vector<std::string> Parts;
  size_t Start = 0;
  for (;;) {
    const size_t End = Text.find(Separator, Start);
    Parts.push_back(Text.substr(Start, End == std::string::npos ? std::string::npos : End - Start));
    if (End == std::string::npos) return Parts;
    Start = End + 1;
  }
}

}  // namespace

std::vector<TFilterEntry> TOpenDialog::FilterEntries() const {
  std::vector<TFilterEntry> Entries;
  if (FFilter.empty()) return Entries;
  const std::vector<std::string> Parts = SplitAt(FFilter, '|');
  // Parts are read two at a time, and a trailing description without a mask part is dropped.
  // Example: "Text|*.txt;*.log|All" gives one entry with the masks *.txt and *.log.
  for (size_t i = 0; i + 1 < Parts.size(); i += 2) {
    TFilterEntry Entry{Parts[i], {}};
    for (const auto& Mask : SplitAt(Parts[i + 1], ';'))
      if (!Trim(Mask).empty()) Entry.Masks.push_back(Trim(Mask));
    // A pair whose masks are all blank is dropped, so FilterIndex counts only the pairs that
    // remain.
    if (!Entry.Masks.empty()) Entries.push_back(std::move(Entry));
  }
  return Entries;
}

std::vector<std::string> TOpenDialog::ActiveMasks() const {
  const std::vector<TFilterEntry> Entries = FilterEntries();
  if (Entries.empty()) return {"*"};
  // Example: with two entries, FilterIndex 0 or 3 falls back to the first.
  const bool InRange = FFilterIndex >= 1 && static_cast<size_t>(FFilterIndex) <= Entries.size();
  return Entries[InRange ? static_cast<size_t>(FFilterIndex) - 1 : 0].Masks;
}

std::string TOpenDialog::ResolveFileName(const std::string& Name) const {
  fs::path P(Name);
  // fs::absolute resolves a relative InitialDir against the current directory.
  if (P.is_relative()) P = (FInitialDir.empty() ? fs::current_path() : fs::absolute(FInitialDir)) / P;
  // lexically_normal folds "." and ".." by text alone, without asking the disk.
  return P.lexically_normal().string();
}

std::string TOpenDialog::CheckFileName(const std::string& Name) const {
  if (Trim(Name).empty()) return "No file name given";
  const std::string Full = ResolveFileName(Name);
  // With Ec a failed query does not throw; it answers false.
  std::error_code Ec;
  // A directory is refused before the option checks, whatever the options say.
  if (fs::is_directory(Full, Ec)) return "Not a file: " + Name;
  const std::string Dir = fs::path(Full).parent_path().string();
  if (FOptions.Contains(ofPathMustExist) && !fs::is_directory(Dir, Ec)) return "Path not found: " + Dir;
  if (FOptions.Contains(ofFileMustExist) && !fs::exists(Full, Ec)) return "File not found: " + Name;
  return "";
}

bool TOpenDialog::Execute() {
  TFormPresenter* P = Presenter();
  if (P == nullptr) throw EInvalidOperation("No presenter to show the dialog");
  std::optional<std::string> Chosen = P->ExecuteOpenDialog(*this);
  if (!Chosen) return false;
  // Resolved here as well, so FileName holds an absolute name even when the presenter returned a
  // relative one.
  FFileName = ResolveFileName(*Chosen);
  return true;
}

}  // namespace vcl
