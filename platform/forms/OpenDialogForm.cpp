/*
 * Builds the dialog form's controls in code and wires their key and click handlers to the bound
 * TOpenDialog, which supplies the masks, the initial directory and the name check. Tab in the
 * entry runs a completion that rewrites the text and refills the list. Down moves into the list,
 * and Enter there puts the picked name back into the entry and completes again. OK keeps the form
 * open and shows the dialog's reason when it refuses the name.
 */
#include "forms/OpenDialogForm.h"

#include "forms/Button.h"
#include "forms/Edit.h"
#include "forms/FileCompletion.h"
#include "forms/Label.h"
#include "forms/ListBox.h"
#include "forms/OpenDialog.h"
#include "forms/PlaceControl.h"

namespace vcl {

TOpenDialogForm::TOpenDialogForm(TOpenDialog& Dialog) : TForm(nullptr), FDialog(Dialog) {
  SetCaption(Dialog.Title().empty() ? "Open" : Dialog.Title());
  SetBorderStyle(bsDialog);
  SetPosition(poScreenCenter);
  SetClientWidth(456);
  SetClientHeight(226);
  lblFileName = PlaceControl<TLabel>(this, this, 8, 8, 72, 13);
  lblFileName->SetCaption("File &name:");
  edFileName = PlaceControl<TEdit>(this, this, 88, 6, 360, 21);
  lblFileName->SetFocusControl(edFileName);
  lbNames = PlaceControl<TListBox>(this, this, 88, 34, 360, 126);
  // Left out of the tab order: Down from the entry reaches it, and Tab in the entry completes
  // instead of moving the focus.
  lbNames->SetTabStop(false);
  lblStatus = PlaceControl<TLabel>(this, this, 8, 168, 440, 13);
  btnOK = PlaceControl<TButton>(this, this, 292, 194, 75, 23);
  btnOK->SetCaption("OK");
  btnOK->SetDefault(true);
  // OKClick sets the modal result back to mrNone when the name is refused.
  btnOK->SetModalResult(mrOk);
  btnCancel = PlaceControl<TButton>(this, this, 373, 194, 75, 23);
  btnCancel->SetCaption("Cancel");
  btnCancel->SetCancel(true);
  btnCancel->SetModalResult(mrCancel);

  std::string Start = Dialog.FileName();
  if (Start.empty() && !Dialog.InitialDir().empty()) {
    Start = Dialog.InitialDir();
    // Example: InitialDir "/tmp" starts the entry at "/tmp/".
    if (Start.back() != '/') Start += '/';
  }
  edFileName->SetText(Start);
  lblStatus->SetCaption(FilterText());
  edFileName->OnKeyDown = [this](TObject*, uint16_t& Key, TShiftState Shift) { FileNameKeyDown(Key, Shift); };
  lbNames->OnKeyDown = [this](TObject*, uint16_t& Key, TShiftState Shift) { NamesKeyDown(Key, Shift); };
  btnOK->OnClick = [this](TObject*) { OKClick(); };
  // Runs only after every control and handler exists.
  DoCreate();
}

std::string TOpenDialogForm::ChosenName() const { return edFileName->Text(); }

std::string TOpenDialogForm::FilterText() const {
  std::string Masks;
  // The masks are joined with ';', e.g. "*.txt;*.log".
  for (const auto& M : FDialog.ActiveMasks()) Masks += (Masks.empty() ? "" : ";") + M;
  return "Tab completes; showing " + Masks;
}

void TOpenDialogForm::Complete() {
  TFileCompletion C = CompleteFileName(edFileName->Text(), FDialog.ActiveMasks(), FDialog.InitialDir());
  edFileName->SetText(C.Text);
  lbNames->Items()->Clear();
  // The list is replaced by the new candidates, not added to.
  for (const auto& Name : C.Candidates) lbNames->Items()->Add(Name);
  lblStatus->SetCaption(C.Candidates.empty() ? "No matching names" : FilterText());
}

void TOpenDialogForm::FileNameKeyDown(uint16_t& Key, TShiftState Shift) {
  // Only an unshifted Tab completes; Shift+Tab is passed on untouched.
  if (Key == vkTab && Shift.Empty()) {
    Complete();
    // Key 0 marks the key as handled.
    Key = 0;
  } else if (Key == vkDown && lbNames->Items()->Count() > 0) {
    // The first candidate is selected before the focus moves, so the list opens with an item
    // picked.
    lbNames->SetItemIndex(0);
    lbNames->SetFocus();
    Key = 0;
  }
}

void TOpenDialogForm::NamesKeyDown(uint16_t& Key, TShiftState) {
  if (Key != vkReturn || lbNames->ItemIndex() < 0) return;
  // The picked name replaces the typed one's last part; a directory goes on
  // listing its contents.
  const std::string Text = edFileName->Text();
  // Example: the text "docs/re" with "report.txt" picked gives "docs/report.txt"; without a slash
  // the pick replaces the whole text.
  const size_t Slash = Text.find_last_of('/');
  edFileName->SetText((Slash == std::string::npos ? "" : Text.substr(0, Slash + 1)) +
                      lbNames->Items()->Strings(lbNames->ItemIndex()));
  edFileName->SetFocus();
  // Completes on the new text, which refreshes the list and the status line.
  Complete();
  Key = 0;
}

void TOpenDialogForm::OKClick() {
  const std::string Reason = FDialog.CheckFileName(edFileName->Text());
  // An accepted name leaves the button's mrOk in place, so the form closes.
  if (Reason.empty()) return;
  lblStatus->SetCaption(Reason);
  // Clearing the modal result keeps the form open with the reason shown.
  SetModalResult(mrNone);
}

}  // namespace vcl
