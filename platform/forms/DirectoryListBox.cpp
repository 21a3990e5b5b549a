/*
 * Lists the subfolders of FDirectory, sorted by name, as the list box's items. SetDirectory checks
 * and normalizes a path, then Update rereads the folder and OnChange runs. OpenSelected and Space
 * feed the selected name back through SetDirectory.
 */
#include "forms/DirectoryListBox.h"

#include <algorithm>
#include <filesystem>
#include <vector>

namespace vcl {

namespace fs = std::filesystem;

TDirectoryListBox::TDirectoryListBox(TComponent* AOwner) : TListBox(AOwner) {
  std::error_code Ec;
  const fs::path Current = fs::current_path(Ec);
  // If the current directory cannot be read, the list starts at the root.
  FDirectory = Ec ? std::string("/") : Current.lexically_normal().string();
  Update();
}

void TDirectoryListBox::SetDirectory(const std::string& Value) {
  std::error_code Ec;
  fs::path Path = fs::absolute(Value, Ec).lexically_normal();
  // The check comes before any state changes, so a bad name leaves FDirectory and the items as
  // they were.
  if (Ec || Value.empty() || !fs::is_directory(Path, Ec)) throw EInvalidOperation("Directory not found: " + Value);
  std::string Name = Path.string();
  while (Name.size() > 1 && Name.back() == '/') Name.pop_back();
  if (Name == FDirectory) return;
  FDirectory = Name;
  Update();
  if (OnChange) OnChange(this);
}

void TDirectoryListBox::Update() {
  std::vector<std::string> Names;
  std::error_code Ec;
  // A read error ends the loop quietly and leaves a partial or empty list; entries whose type
  // cannot be read are skipped.
  for (fs::directory_iterator It(FDirectory, Ec), End; !Ec && It != End; It.increment(Ec)) {
    std::error_code TypeEc;
    if (It->is_directory(TypeEc)) Names.push_back(It->path().filename().string());
  }
  std::sort(Names.begin(), Names.end());
  Items()->BeginUpdate();
  Items()->Clear();
  if (FDirectory != "/") Items()->Add("..");
  for (const std::string& N : Names) Items()->Add(N);
  Items()->EndUpdate();
  // Selects the first row, which is ".." for any folder below the root.
  SetItemIndex(Items()->Count() > 0 ? 0 : -1);
}

void TDirectoryListBox::OpenSelected() {
  const int32_t Index = ItemIndex();
  if (Index < 0) return;
  const std::string Item = Items()->Strings(Index);
  SetDirectory(Item == ".." ? fs::path(FDirectory).parent_path().string()
                            : (fs::path(FDirectory) / Item).string());
}

void TDirectoryListBox::KeyPress(char& Key) {
  TListBox::KeyPress(Key);
  if (Key != ' ') return;
  Key = 0;
  OpenSelected();
}

}  // namespace vcl
