// TVantorPathDialog: chooses a folder (the client library's path). Path is
// the text of its path edit, which follows the folder list.
#pragma once

#include <string>

#include "forms/Form.h"

namespace vcl {
class TButton;
class TDirectoryListBox;
class TDriveComboBox;
class TEdit;
class TLabel;
}  // namespace vcl

namespace vdb {

class TVantorPathDialog : public vcl::TForm {
 public:
  explicit TVantorPathDialog(vcl::TComponent* AOwner);
  std::string ClassName() const override { return "TVantorPathDialog"; }

  const std::string& Path() const { return FPath; }
  // Shows Value's folder; a blank Value changes nothing, a folder that
  // cannot be shown shows the root of the current drive.
  void SetPath(const std::string& Value);

  vcl::TLabel* lblLocation;
  vcl::TLabel* lblPath;
  vcl::TEdit* edPath;
  vcl::TLabel* lblDirectories;
  vcl::TDirectoryListBox* dlDirectories;
  vcl::TLabel* lblDrives;
  vcl::TDriveComboBox* dcbDrives;
  vcl::TButton* btnOK;
  vcl::TButton* btnCancel;

 private:
  std::string FPath;
};

}  // namespace vdb
