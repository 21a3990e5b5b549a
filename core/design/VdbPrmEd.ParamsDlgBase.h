// TVantorParamsDlgBase: what the parameter dialogs of query and
// stored-procedure datasets share. The list box shows the parameters in
// order; the edits beside it show and change the selected one. Procedure
// dialogs add a direction box and lose "Reset".
#pragma once

#include <cstdint>
#include <string>

#include "core/VdbBasDS.Params.h"
#include "forms/Form.h"

namespace vcl {
class TButton;
class TCheckBox;
class TComboBox;
class TEdit;
class TGroupBox;
class TLabel;
class TListBox;
}  // namespace vcl

namespace vdb {

class TVantorParamsDlgBase : public vcl::TForm {
 public:
  // The most parameters "New" makes a list hold.
  static constexpr int32_t kMaxParams = 255;

  std::string ClassName() const override { return "TVantorParamsDlgBase"; }

  // Attaches the list to edit (not owned), shows its first parameter.
  virtual void SetParams(TVantorParams* Value);
  TVantorParams* Params() const { return FParams; }
  // The selected parameter, nullptr when none is.
  TVantorParam* Selected() const;

  vcl::TGroupBox* gbParams;
  vcl::TLabel* lblParamName;
  vcl::TListBox* lbParams;
  vcl::TLabel* lblName;
  vcl::TEdit* edName;
  vcl::TLabel* lblParamType = nullptr;  // procedure dialogs only
  vcl::TComboBox* cbParamType = nullptr;
  vcl::TLabel* lblDataType;
  vcl::TComboBox* cbDataType;
  vcl::TLabel* lblValue;
  vcl::TEdit* edValue;
  vcl::TCheckBox* cbNull;
  vcl::TButton* btnNew;
  vcl::TButton* btnDelete;
  vcl::TButton* btnReset = nullptr;  // query dialogs only
  vcl::TButton* btnOK;
  vcl::TButton* btnCancel;
  vcl::TButton* btnHelp;

 protected:
  TVantorParamsDlgBase(vcl::TComponent* AOwner, bool ForProcedures);

  // Shows the selected parameter and enables the controls for it.
  void ShowSelection();
  // Fills the list box anew and selects the entry at Index.
  void Refill(int32_t Index);
  // Enables the controls for the selection (the dialog's own rules).
  virtual void UpdateEnabled() = 0;
  // The dialog closes: Ok when by OK.
  virtual void Closing(bool Ok);

  TVantorParams* FParams = nullptr;  // the edited list, not owned

 private:
  void SetNullBox(bool Checked);
  // The value edit's text, when it changed, becomes the parameter's value.
  void CommitValue();
  void NameChanged();
  void DataTypeChanged();
  void ParamTypeChanged();
  void NullClicked();
  void NewClicked();
  void DeleteClicked();

  std::string FValueText;  // the value edit's text when it got the focus
  bool FShowing = false;   // the controls are being filled by the program
};

}  // namespace vdb
