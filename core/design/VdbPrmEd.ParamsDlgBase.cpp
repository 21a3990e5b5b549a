/*
 * Builds the shared parameter dialog in code and keeps its controls in step with the selected
 * parameter of the attached list. Refill rebuilds the list box and calls ShowSelection, which
 * loads the edits while FShowing is set and then asks the subclass's UpdateEnabled what to enable.
 * Each control writes straight into the selected TVantorParam. Names change as they are typed, and
 * data types and directions change when picked. Values change only when the value edit loses the
 * focus or OK closes the dialog. FValueText holds the value text last shown or committed, so
 * unchanged text is never written back.
 */
#include "core/design/VdbPrmEd.ParamsDlgBase.h"

#include "forms/Button.h"
#include "forms/CheckBox.h"
#include "forms/ComboBox.h"
#include "forms/Edit.h"
#include "forms/GroupBox.h"
#include "forms/Label.h"
#include "forms/ListBox.h"
#include "forms/PlaceControl.h"
#include "rtl/Application.h"
#include "rtl/StrUtils.h"

namespace vdb {

namespace {

// The names of TVantorParamDataType by ordinal.
constexpr const char* kDataTypes[] = {"vtUnknown",  "vtString", "vtInteger", "vtInt64",  "vtFloat",
                                      "vtCurrency", "vtDate",   "vtTime",    "vtDateTime", "vtBoolean",
                                      "vtBinary",   "vtMemo",   "vtBlob"};

// Places a control of type T on Parent and names it; an empty Caption skips SetCaption.
template <class T>
T* Place(vcl::TForm* Form, vcl::TWinControl* Parent, const char* Name, int32_t Left, int32_t Top, int32_t Width,
         int32_t Height, const std::string& Caption = std::string()) {
  T* C = vcl::PlaceControl<T>(Form, Parent, Left, Top, Width, Height);
  C->SetName(Name);
  if (!Caption.empty()) C->SetCaption(Caption);
  return C;
}

// Makes a 90x13 label that passes its accelerator's focus to Control.
vcl::TLabel* LabelFor(vcl::TForm* Form, vcl::TWinControl* Parent, const char* Name, int32_t Left, int32_t Top,
                      const char* Caption, vcl::TWinControl* Control) {
  auto* L = Place<vcl::TLabel>(Form, Parent, Name, Left, Top, 90, 13, Caption);
  L->SetFocusControl(Control);
  return L;
}

}  // namespace

TVantorParamsDlgBase::TVantorParamsDlgBase(vcl::TComponent* AOwner, bool ForProcedures) : vcl::TForm(AOwner) {
  SetBorderStyle(vcl::bsDialog);
  SetPosition(vcl::poScreenCenter);
  SetClientWidth(392);
  SetClientHeight(258);
  gbParams = Place<vcl::TGroupBox>(this, this, "gbParams", 8, 8, 376, 206, "Declare Parameters");
  lbParams = Place<vcl::TListBox>(this, gbParams, "lbParams", 8, 36, 130, 160);
  // The list box's label sits above it at top 18; the other labels sit beside their controls, 3
  // pixels lower than the control's top.
  lblParamName = LabelFor(this, gbParams, "lblParamName", 8, 18, "&Parameter name:", lbParams);
  int32_t Top = 36;
  edName = Place<vcl::TEdit>(this, gbParams, "edName", 246, Top, 120, 21);
  lblName = LabelFor(this, gbParams, "lblName", 148, Top + 3, "&Name:", edName);
  // Only procedure dialogs get the direction row, which moves the later rows down 28 pixels: data
  // type at 64 or 92, value at 92 or 120, Null Value at 120 or 148.
  if (ForProcedures) {
    Top += 28;
    cbParamType = Place<vcl::TComboBox>(this, gbParams, "cbParamType", 246, Top, 120, 21);
    // Item index i stands for TVantorParamType value i+1: ShowSelection subtracts one and
    // ParamTypeChanged adds one.
    for (const char* Item : {"Input", "Input/Output", "Output", "Result"}) cbParamType->Items()->Add(Item);
    lblParamType = LabelFor(this, gbParams, "lblParamType", 148, Top + 3, "&Parameter type:", cbParamType);
  }
  Top += 28;
  cbDataType = Place<vcl::TComboBox>(this, gbParams, "cbDataType", 246, Top, 120, 21);
  // Item index equals the TVantorParamDataType ordinal, since ShowSelection and DataTypeChanged
  // cast between them directly.
  for (const char* Item : kDataTypes) cbDataType->Items()->Add(Item);
  lblDataType = LabelFor(this, gbParams, "lblDataType", 148, Top + 3, "&Data type:", cbDataType);
  Top += 28;
  edValue = Place<vcl::TEdit>(this, gbParams, "edValue", 246, Top, 120, 21);
  lblValue = LabelFor(this, gbParams, "lblValue", 148, Top + 3, "&Value:", edValue);
  Top += 28;
  cbNull = Place<vcl::TCheckBox>(this, gbParams, "cbNull", 246, Top, 120, 17, "&Null Value");
  btnNew = Place<vcl::TButton>(this, gbParams, "btnNew", 148, 170, 66, 25, "New");
  btnDelete = Place<vcl::TButton>(this, gbParams, "btnDelete", 222, 170, 66, 25, "Delete");
  btnDelete->SetEnabled(false);
  // btnReset stays null in procedure dialogs; TVantorParamsDlg attaches its click handler.
  if (!ForProcedures) btnReset = Place<vcl::TButton>(this, gbParams, "btnReset", 296, 170, 66, 25, "Reset");
  btnOK = Place<vcl::TButton>(this, this, "btnOK", 148, 224, 75, 25, "OK");
  btnOK->SetDefault(true);
  btnOK->SetModalResult(vcl::mrOk);
  btnCancel = Place<vcl::TButton>(this, this, "btnCancel", 228, 224, 75, 25, "Cancel");
  btnCancel->SetCancel(true);
  btnCancel->SetModalResult(vcl::mrCancel);
  btnHelp = Place<vcl::TButton>(this, this, "btnHelp", 308, 224, 75, 25, "&Help");

  lbParams->OnClick = [this](vcl::TObject*) { ShowSelection(); };
  edName->OnChange = [this](vcl::TObject*) { NameChanged(); };
  if (cbParamType != nullptr) cbParamType->OnChange = [this](vcl::TObject*) { ParamTypeChanged(); };
  cbDataType->OnChange = [this](vcl::TObject*) { DataTypeChanged(); };
  // The text is captured on entry so that leaving the edit commits only text the user changed.
  edValue->OnEnter = [this](vcl::TObject*) { FValueText = edValue->Text(); };
  edValue->OnExit = [this](vcl::TObject*) { CommitValue(); };
  cbNull->OnClick = [this](vcl::TObject*) { NullClicked(); };
  btnNew->OnClick = [this](vcl::TObject*) { NewClicked(); };
  btnDelete->OnClick = [this](vcl::TObject*) { DeleteClicked(); };
  btnHelp->OnClick = [](vcl::TObject*) { vcl::Application->HelpKeyword("Params_Property"); };
  // ModalResult tells Closing whether OK, the default button, closed the dialog.
  OnClose = [this](vcl::TObject*, vcl::TCloseAction&) { Closing(ModalResult() == vcl::mrOk); };
}

void TVantorParamsDlgBase::SetParams(TVantorParams* Value) {
  FParams = Value;
  Refill(0);
}

TVantorParam* TVantorParamsDlgBase::Selected() const {
  const int32_t Index = lbParams->ItemIndex();
  // Returns null when there is no list, no selection (-1), or a list-box index past the list's
  // end.
  if (FParams == nullptr || Index < 0 || Index >= FParams->Count()) return nullptr;
  return FParams->Items(static_cast<uint16_t>(Index));
}

void TVantorParamsDlgBase::Refill(int32_t Index) {
  lbParams->Items()->BeginUpdate();
  lbParams->Items()->Clear();
  // List-box entries follow the list's order, so an entry's index is its parameter's index.
  for (int32_t i = 0; FParams != nullptr && i < FParams->Count(); ++i)
    lbParams->Items()->Add(FParams->Items(static_cast<uint16_t>(i))->Name());
  lbParams->Items()->EndUpdate();
  // On an empty list index 0 is past Count, so Selected returns nullptr and ShowSelection blanks
  // the edits.
  lbParams->SetItemIndex(Index);
  ShowSelection();
}

void TVantorParamsDlgBase::ShowSelection() {
  TVantorParam* P = Selected();
  // While FShowing is set, NameChanged does not rename the parameter as edName is filled.
  FShowing = true;
  if (P == nullptr) {
    edName->SetText("");
    edValue->SetText("");
    cbDataType->SetItemIndex(-1);
    if (cbParamType != nullptr) cbParamType->SetItemIndex(-1);
    SetNullBox(false);
  } else {
    edName->SetText(P->Name());
    cbDataType->SetItemIndex(P->DataType());
    if (cbParamType != nullptr) cbParamType->SetItemIndex(static_cast<int32_t>(P->ParamType()) - 1);
    // An untyped or null parameter shows an empty value, and its AsString is not read in that
    // case.
    edValue->SetText(P->DataType() != vtUnknown && !P->IsNull() ? P->AsString() : std::string());
    SetNullBox(P->IsNull());
  }
  // Taking the shown text as the baseline stops a later focus loss from committing it as a change.
  FValueText = edValue->Text();
  FShowing = false;
  UpdateEnabled();
}

void TVantorParamsDlgBase::SetNullBox(bool Checked) {
  // Set by the program, the box must not act as if clicked.
  auto Handler = std::move(cbNull->OnClick);
  cbNull->OnClick = nullptr;
  cbNull->SetChecked(Checked);
  cbNull->OnClick = std::move(Handler);
}

void TVantorParamsDlgBase::CommitValue() {
  TVantorParam* P = Selected();
  // Unchanged text is not written, so tabbing through the edit leaves a null or untyped parameter
  // as it was.
  if (P == nullptr || edValue->Text() == FValueText) return;
  P->SetText(edValue->Text());
  FValueText = edValue->Text();
  // The box follows what SetText made of the parameter, not the edit's text.
  SetNullBox(P->IsNull());
}

void TVantorParamsDlgBase::NameChanged() {
  TVantorParam* P = Selected();
  if (FShowing || P == nullptr) return;
  P->SetName(edName->Text());
  // The entry is renamed in place, which keeps the current selection without a Refill.
  lbParams->Items()->SetStrings(lbParams->ItemIndex(), edName->Text());
}

void TVantorParamsDlgBase::DataTypeChanged() {
  TVantorParam* P = Selected();
  if (P == nullptr || cbDataType->ItemIndex() < 0) return;
  // A new type drops the old value: the edit and FValueText are both emptied, so the old text is
  // not committed under the new type.
  P->SetDataType(static_cast<TVantorParamDataType>(cbDataType->ItemIndex()));
  edValue->SetText("");
  FValueText.clear();
  // Untyped stays untyped: an empty text would make it a string.
  if (P->DataType() != vtUnknown) P->SetText("");
  SetNullBox(P->IsNull());
  UpdateEnabled();
}

void TVantorParamsDlgBase::ParamTypeChanged() {
  TVantorParam* P = Selected();
  if (P == nullptr || cbParamType->ItemIndex() < 0) return;
  P->SetParamType(static_cast<TVantorParamType>(cbParamType->ItemIndex() + 1));
  UpdateEnabled();
}

void TVantorParamsDlgBase::NullClicked() {
  TVantorParam* P = Selected();
  if (P == nullptr) return;
  // Checking the box clears the parameter, and unchecking it takes the edit's text as the value.
  // In both cases the edit is emptied afterwards.
  if (cbNull->Checked())
    P->Clear();
  else
    P->SetText(edValue->Text());
  edValue->SetText("");
  FValueText.clear();
}

void TVantorParamsDlgBase::NewClicked() {
  // Nothing is added when no list is attached or the list already holds kMaxParams (255)
  // parameters.
  if (FParams == nullptr || FParams->Count() >= kMaxParams) return;
  // The first name not taken: a name given twice would reach only the
  // first parameter of that name.
  std::string Name;
  for (int32_t N = 1;; ++N) {
    // Example: with p1 and p2 taken, the loop tries p1, then p2, and stops at p3.
    Name = "p" + std::to_string(N);
    if (FParams->FindParam(Name) == nullptr) break;
  }
  // The parameter is created into FParams and becomes its last item, which Refill then selects at
  // Count()-1.
  new TVantorParam(FParams, Name);
  Refill(FParams->Count() - 1);
}

void TVantorParamsDlgBase::DeleteClicked() {
  TVantorParam* P = Selected();
  if (P == nullptr) return;
  // Refill(0) then selects the first remaining parameter, or none when the list is now empty.
  delete P;
  Refill(0);
}

void TVantorParamsDlgBase::Closing(bool Ok) {
  // Enter takes OK while the value edit still has the focus: its text
  // counts as if the focus had left it.
  if (Ok) CommitValue();
}

}  // namespace vdb
