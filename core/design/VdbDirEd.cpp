/*
 * Builds a fixed-size folder-chooser form in code and keeps its path edit, folder list and drive
 * box in step through change handlers. A drive change moves the folder list, a folder change
 * rewrites the edit and the location caption, and an edit change copies the text into FPath, so
 * Path follows whatever the user last chose or typed. SetPath starts the same chain from outside.
 */
#include "core/design/VdbDirEd.h"

#include "forms/Button.h"
#include "forms/DirectoryListBox.h"
#include "forms/DriveComboBox.h"
#include "forms/Edit.h"
#include "forms/Label.h"
#include "forms/PlaceControl.h"
#include "rtl/FileUtils.h"
#include "rtl/StrUtils.h"

namespace vdb {

namespace {

template <class T>
T* Place(vcl::TForm* Form, const char* Name, int32_t Left, int32_t Top, int32_t Width, int32_t Height,
         const std::string& Caption = std::string()) {
  // The form is both owner and parent of each control; the caption is set only when one is given.
  T* C = vcl::PlaceControl<T>(Form, Form, Left, Top, Width, Height);
  C->SetName(Name);
  if (!Caption.empty()) C->SetCaption(Caption);
  return C;
}

}  // namespace

TVantorPathDialog::TVantorPathDialog(vcl::TComponent* AOwner) : vcl::TForm(AOwner) {
  SetName("VantorPathDialog");
  SetCaption("Choose Folder");
  SetBorderStyle(vcl::bsDialog);
  SetPosition(vcl::poScreenCenter);
  SetClientWidth(300);
  SetClientHeight(290);
  lblLocation = Place<vcl::TLabel>(this, "lblLocation", 8, 8, 284, 13, "Location:");
  edPath = Place<vcl::TEdit>(this, "edPath", 8, 40, 284, 21);
  lblPath = Place<vcl::TLabel>(this, "lblPath", 8, 24, 80, 13, "&Path:");
  lblPath->SetFocusControl(edPath);
  dlDirectories = Place<vcl::TDirectoryListBox>(this, "dlDirectories", 8, 84, 284, 130);
  lblDirectories = Place<vcl::TLabel>(this, "lblDirectories", 8, 68, 80, 13, "&Directories:");
  lblDirectories->SetFocusControl(dlDirectories);
  dcbDrives = Place<vcl::TDriveComboBox>(this, "dcbDrives", 8, 236, 140, 21);
  lblDrives = Place<vcl::TLabel>(this, "lblDrives", 8, 220, 80, 13, "Dri&ves:");
  lblDrives->SetFocusControl(dcbDrives);
  btnOK = Place<vcl::TButton>(this, "btnOK", 136, 260, 75, 25, "OK");
  btnOK->SetDefault(true);
  btnOK->SetModalResult(vcl::mrOk);
  btnCancel = Place<vcl::TButton>(this, "btnCancel", 217, 260, 75, 25, "Cancel");
  btnCancel->SetCancel(true);
  btnCancel->SetModalResult(vcl::mrCancel);

  edPath->OnChange = [this](vcl::TObject*) { FPath = edPath->Text(); };
  dlDirectories->OnChange = [this](vcl::TObject*) {
    edPath->SetText(dlDirectories->Directory());
    lblLocation->SetCaption("Location: " + dlDirectories->Directory());
  };
  dcbDrives->OnChange = [this](vcl::TObject*) { dlDirectories->SetDirectory(std::string(1, dcbDrives->Drive())); };
  // The handlers were attached after the folder list already had its starting folder, so the edit
  // and caption are brought in line once by hand here.
  edPath->SetText(dlDirectories->Directory());
  lblLocation->SetCaption("Location: " + dlDirectories->Directory());
}

void TVantorPathDialog::SetPath(const std::string& Value) {
  if (vcl::Trim(Value).empty()) return;
  try {
    // The one root is the drive of every folder, a relative one's too.
    dcbDrives->SetDrive('/');
    dlDirectories->SetDirectory(Value);
  } catch (const vcl::Exception&) {
    // A folder that cannot be set falls back to the root of the current drive.
    dlDirectories->SetDirectory(std::string(1, dcbDrives->Drive()));
  }
  // Refreshes the list so it shows the folder just set.
  dlDirectories->Update();
}

}  // namespace vdb
