// A dialog with one control of each kind on the terminal presenter; the
// terminal tests drive it through a pseudo-terminal. What was entered is
// printed once the terminal is back to normal.
#include <cstdio>
#include <exception>

#include "forms/Button.h"
#include "forms/CheckBox.h"
#include "forms/ComboBox.h"
#include "forms/Edit.h"
#include "forms/Form.h"
#include "forms/GroupBox.h"
#include "forms/Label.h"
#include "forms/OpenDialog.h"
#include "forms/PlaceControl.h"
#include "forms/TerminalPresenter.h"

namespace {

using namespace vcl;

// Every control is placed at fixed pixel bounds inside a 400 x 200 client; the group box at 8, 3
// and 384 x 150 holds all the entries, and the two buttons sit under it.
class TDemoForm : public TForm {
 public:
  TDemoForm() : TForm(nullptr) {
    SetCaption("Forms demo");
    SetBorderStyle(bsDialog);
    SetPosition(poScreenCenter);
    SetClientWidth(400);
    SetClientHeight(200);
    auto* Group = Place<TGroupBox>(this, 8, 3, 384, 150);
    Group->SetCaption("Entries");
    edName = Field<TEdit>(Group, "&Name:", 16);
    edSecret = Field<TEdit>(Group, "&Secret:", 44);
    edSecret->SetPasswordChar('*');
    // Kind is a combo box whose items are (none), Alpha, Beta and Gamma; index 0 preselects
    // (none).
    cbKind = Field<TComboBox>(Group, "&Kind:", 72);
    for (const char* Item : {"(none)", "Alpha", "Beta", "Gamma"}) cbKind->Items()->Add(Item);
    cbKind->SetItemIndex(0);
    cbVerbose = Place<TCheckBox>(Group, 96, 100, 120, 17);
    cbVerbose->SetCaption("&Verbose");
    edFile = Field<TEdit>(Group, "&File:", 124);
    // Narrowed from 185 to 180, so the edit ends at 96 + 180 = 276, clear of the Browse button at
    // 288.
    edFile->SetWidth(180);
    auto* Browse = Place<TButton>(Group, 288, 122, 75, 23);
    Browse->SetCaption("&Browse...");
    Browse->OnClick = [this](TObject*) {
      // The dialog starts from whatever the field holds, and the field changes only when Execute
      // reports a choice.
      Dialog->SetFileName(edFile->Text());
      if (Dialog->Execute()) edFile->SetText(Dialog->FileName());
    };
    auto* OK = Place<TButton>(this, 232, 166, 75, 23);
    OK->SetCaption("OK");
    OK->SetDefault(true);
    OK->SetModalResult(mrOk);
    auto* Cancel = Place<TButton>(this, 316, 166, 75, 23);
    Cancel->SetCaption("Cancel");
    Cancel->SetCancel(true);
    // Cancel's right edge is 316 + 75 = 391, inside the 400 client width.
    Cancel->SetModalResult(mrCancel);
    Dialog = new TOpenDialog(this);
    // Pairs of description and pattern separated by bars: databases first, then all files.
    Dialog->SetFilter("Databases (*.db)|*.db|All Files (*.*)|*.*");
    Dialog->SetOptions({ofNoChangeDir, ofPathMustExist, ofFileMustExist});
    DoCreate();
  }

  TEdit* edName;
  TEdit* edSecret;
  TComboBox* cbKind;
  TCheckBox* cbVerbose;
  TEdit* edFile;
  TOpenDialog* Dialog;

 private:
  template <class T>
  T* Place(TWinControl* Parent, int32_t Left, int32_t Top, int32_t Width, int32_t Height) {
    // Each control gets the form as owner and Parent as container, at Left, Top, Width and Height.
    return PlaceControl<T>(this, Parent, Left, Top, Width, Height);
  }
  template <class T>
  T* Field(TWinControl* Parent, const char* Caption, int32_t Top) {
    // The label sits 3 below the control's top at x 16, 72 wide; the control starts at x 96, 185 x
    // 21, and Alt with the label's letter focuses it.
    auto* L = Place<TLabel>(Parent, 16, Top + 3, 72, 13);
    L->SetCaption(Caption);
    T* C = Place<T>(Parent, 96, Top, 185, 21);
    L->SetFocusControl(C);
    return C;
  }
};

}  // namespace

int main() {
  try {
    // The presenter is built before the form, so it is destroyed after it.
    TTerminalPresenter Presenter;
    TDemoForm Form;
    const TModalResult Result = Form.ShowModal();
    // The modal result prints as an integer: the terminal tests look for 1 after OK and 2 after
    // Esc.
    std::printf("result=%d name=%s secret=%s kind=%s verbose=%d file=%s\n", Result, Form.edName->Text().c_str(),
                Form.edSecret->Text().c_str(), Form.cbKind->Text().c_str(), Form.cbVerbose->Checked() ? 1 : 0,
                Form.edFile->Text().c_str());
    return 0;
  } catch (const std::exception& E) {
    // Any standard exception goes to stderr and exits with 1, which tells it apart from a normal
    // exit 0.
    std::fprintf(stderr, "forms demo: %s\n", E.what());
    return 1;
  }
}
