// TOpenDialogForm: the open dialog as a form of its own, for presenters that
// have no native file dialog: a path entry where Tab completes the file
// name, a list of the names that match, and OK, which refuses a name the
// dialog does not accept and says why.
#pragma once

#include <string>

#include "forms/Form.h"

namespace vcl {

class TButton;
class TEdit;
class TLabel;
class TListBox;
class TOpenDialog;

class TOpenDialogForm : public TForm {
 public:
  // Starts from Dialog's FileName (or its InitialDir).
  explicit TOpenDialogForm(TOpenDialog& Dialog);
  std::string ClassName() const override { return "TOpenDialogForm"; }

  // The name the user accepted (valid once ShowModal answered mrOk).
  std::string ChosenName() const;

  TLabel* lblFileName;
  TEdit* edFileName;
  TListBox* lbNames;   // the completion's candidates
  TLabel* lblStatus;   // the filter in use, or why a name was refused
  TButton* btnOK;
  TButton* btnCancel;

 private:
  void Complete();
  void FileNameKeyDown(uint16_t& Key, TShiftState Shift);
  void NamesKeyDown(uint16_t& Key, TShiftState Shift);
  void OKClick();
  std::string FilterText() const;

  TOpenDialog& FDialog;
};

}  // namespace vcl
