// TDirectoryListBox: the folders below Directory, with ".." above them
// unless Directory is the root. Space (or OpenSelected) goes into the
// selected folder; every change of Directory runs OnChange.
#pragma once

#include <string>

#include "forms/ListBox.h"

namespace vcl {

class TDirectoryListBox : public TListBox {
 public:
  // Starts at the current directory.
  explicit TDirectoryListBox(TComponent* AOwner);
  std::string ClassName() const override { return "TDirectoryListBox"; }

  // An absolute name without a trailing delimiter ("/" for the root).
  const std::string& Directory() const { return FDirectory; }
  // Raises EInvalidOperation "Directory not found: <Value>" for a name that
  // is not a folder, and keeps the list as it was.
  void SetDirectory(const std::string& Value);
  // Reads the folders of Directory again.
  void Update();
  void OpenSelected();

  void KeyPress(char& Key) override;

  TNotifyEvent OnChange;

 private:
  std::string FDirectory;
};

}  // namespace vcl
