// TAsaLoginForm: the login dialog. User and password always; with details,
// the client-library version, server name, start line, connection
// parameters and database file. TAsaLogin fills it in and reads it back.
#pragma once

#include <string>

#include "forms/Form.h"

namespace vcl {
class TBevel;
class TButton;
class TComboBox;
class TEdit;
class TGroupBox;
class TLabel;
class TOpenDialog;
class TPanel;
}  // namespace vcl

namespace vdb {

class TAsaLoginForm : public vcl::TForm {
 public:
  explicit TAsaLoginForm(vcl::TComponent* AOwner);
  std::string ClassName() const override { return "TAsaLoginForm"; }

  // The details are shown.
  bool ShowMore() const { return FShowMore; }
  void SetShowMore(bool Value) { FShowMore = Value; }

  // Details and bevel shown or hidden, with the form and group box heights
  // that go with them.
  void SizeLoginForm(bool Show);
  // The "More" button shown (OK and Cancel beside it) or hidden (OK and
  // Cancel moved right into its place).
  void SetVisibleMore(bool Visible);
  // The library file of the chosen version; Default for "(Not listed)".
  std::string GetComboVendorLib(const std::string& Default) const;
  // Chooses the version whose library file is exactly LibraryFile; any
  // other name leaves the choice as it is.
  void SetComboVendorLib(const std::string& LibraryFile);

  vcl::TGroupBox* gbLogin;
  vcl::TLabel* lblUserID;
  vcl::TEdit* edUserID;
  vcl::TLabel* lblPassword;
  vcl::TEdit* edPassword;
  vcl::TBevel* Bevel1;
  vcl::TPanel* pnlDatabaseParams;
  vcl::TLabel* lblVersion;
  vcl::TComboBox* cbVersion;
  vcl::TLabel* lblServerName;
  vcl::TEdit* edServerName;
  vcl::TLabel* lblStartLine;
  vcl::TEdit* edStartLine;
  vcl::TLabel* lblConnParams;
  vcl::TEdit* edConnParams;
  vcl::TLabel* lblDatabase;
  vcl::TEdit* edDatabase;
  vcl::TButton* btnBrowse;
  vcl::TPanel* pnlButtons;
  vcl::TButton* btnOK;
  vcl::TButton* btnCancel;
  vcl::TButton* btnMore;
  vcl::TOpenDialog* odDatabase;

 protected:
  void FormCreate();
  void FormShow();
  void btnMoreClick();
  void btnBrowseClick();

 private:
  bool FShowMore = false;
};

}  // namespace vdb
