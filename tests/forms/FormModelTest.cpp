// The headless model: focus and tab order, keys, modal results, layout.
#include <gtest/gtest.h>

#include "forms/Bevel.h"
#include "forms/Button.h"
#include "forms/CheckBox.h"
#include "forms/ComboBox.h"
#include "forms/Edit.h"
#include "forms/Form.h"
#include "forms/GroupBox.h"
#include "forms/HeadlessPresenter.h"
#include "forms/Label.h"
#include "forms/ListBox.h"
#include "forms/Panel.h"
#include "rtl/Application.h"

namespace {

using namespace vcl;

// A small dialog: a group box with two edits and a check box, a bottom
// panel with OK and Cancel.
class TSampleForm : public TForm {
 public:
  // Controls are made in this order: edName, edSecret, cbOption, btnOK, btnCancel, which is the
  // tab order the tests expect; the label comes first but is never a tab stop.
  TSampleForm() : TForm(nullptr) {
    SetName("Sample");
    SetClientWidth(300);
    SetClientHeight(200);
    Group = Make<TGroupBox>(this);
    lblName = Make<TLabel>(Group);
    lblName->SetCaption("&Name:");
    edName = Make<TEdit>(Group);
    edSecret = Make<TEdit>(Group);
    edSecret->SetPasswordChar('*');
    cbOption = Make<TCheckBox>(Group);
    cbOption->SetCaption("&Verbose");
    // Ties the label's &N accelerator to edName, which the accelerator test relies on.
    lblName->SetFocusControl(edName);
    Buttons = Make<TPanel>(this);
    Buttons->SetHeight(40);
    // Bottom aligned, the panel keeps its 40 height and spans the full client width, so Top is 200
    // - 40 = 160.
    Buttons->SetAlign(alBottom);
    btnOK = Make<TButton>(Buttons);
    btnOK->SetCaption("OK");
    btnOK->SetDefault(true);
    btnOK->SetModalResult(mrOk);
    btnCancel = Make<TButton>(Buttons);
    btnCancel->SetCaption("Cancel");
    btnCancel->SetCancel(true);
    btnCancel->SetModalResult(mrCancel);
    // Called last, once every control exists and has its parent.
    DoCreate();
  }

  template <class T>
  T* Make(TWinControl* Parent) {
    // The form is the owner of every control, while Parent is its container; the two differ for
    // the controls inside Group and Buttons.
    T* C = new T(this);
    C->SetParent(Parent);
    return C;
  }

  TGroupBox* Group;
  TLabel* lblName;
  TEdit* edName;
  TEdit* edSecret;
  TCheckBox* cbOption;
  TPanel* Buttons;
  TButton* btnOK;
  TButton* btnCancel;
};

TEST(FormModel, ClientAreaAndBottomAlignFollowTheFormHeight) {
  TSampleForm F;
  // The frame adds 6 across and 25 down: a 300 x 200 client gives 306 x 225.
  EXPECT_EQ(F.Width(), 306);
  EXPECT_EQ(F.Height(), 225);
  EXPECT_EQ(F.Buttons->Top(), 160);
  EXPECT_EQ(F.Buttons->Width(), 300);
  F.SetHeight(151);
  // Height 151 leaves 151 - 25 = 126 of client, and the panel follows to 126 - 40 = 86.
  EXPECT_EQ(F.ClientHeight(), 126);
  EXPECT_EQ(F.Buttons->Top(), 86);
  F.SetClientWidth(313);
  EXPECT_EQ(F.Buttons->Width(), 313);
}

TEST(FormModel, TabOrderSkipsHiddenDisabledAndNonTabStops) {
  THeadlessPresenter P;
  std::vector<std::string> Visited;
  P.OnModal([&](TForm& Form) {
    auto& F = static_cast<TSampleForm&>(Form);
    EXPECT_EQ(F.ActiveControl(), F.edName);  // first tab stop on show
    for (int i = 0; i < 5; ++i) {
      // Controls made by Make have no name, so each stop records its class name; five Tabs visit
      // the five stops and wrap back to edName.
      Visited.push_back(F.ActiveControl()->Name().empty() ? F.ActiveControl()->ClassName() : "");
      THeadlessPresenter::Press(F, vkTab);
    }
    EXPECT_EQ(F.ActiveControl(), F.edName);  // wrapped round
    F.edSecret->SetVisible(false);
    F.cbOption->SetEnabled(false);
    // With edSecret hidden and cbOption disabled, Tab from edName jumps straight to btnOK.
    THeadlessPresenter::Press(F, vkTab);
    EXPECT_EQ(F.ActiveControl(), F.btnOK);
    THeadlessPresenter::Press(F, vkTab, {ssShift});
    EXPECT_EQ(F.ActiveControl(), F.edName);
    // A hidden container takes its children out of the order.
    F.Buttons->SetVisible(false);
    // edName is now the only tab stop left, so Tab stays on it.
    THeadlessPresenter::Press(F, vkTab);
    EXPECT_EQ(F.ActiveControl(), F.edName);
    F.Buttons->SetVisible(true);
    // Tab order 0 puts btnCancel ahead of btnOK inside the panel, so Tab from edName reaches it
    // first.
    F.btnCancel->SetTabOrder(0);
    THeadlessPresenter::Press(F, vkTab);
    EXPECT_EQ(F.ActiveControl(), F.btnCancel);
    // Hiding the focused control moves the focus on.
    F.btnCancel->SetVisible(false);
    EXPECT_EQ(F.ActiveControl(), F.btnOK);
    // Without a result the script would leave the form open, and ShowModal would throw.
    F.SetModalResult(mrOk);
  });
  TSampleForm F;
  EXPECT_EQ(F.ShowModal(), mrOk);
  EXPECT_EQ(Visited, (std::vector<std::string>{"TEdit", "TEdit", "TCheckBox", "TButton", "TButton"}));
}

TEST(FormModel, EnterClicksDefaultEscClicksCancelFocusedButtonWins) {
  struct TCase {
    std::function<void(TSampleForm&)> Act;
    TModalResult Expected;
  };
  // Every case gets a fresh presenter and form, so focus and result never carry over between
  // cases.
  const TCase Cases[] = {
      {[](TSampleForm& F) { THeadlessPresenter::Press(F, vkReturn); }, mrOk},
      {[](TSampleForm& F) { THeadlessPresenter::Press(F, vkEscape); }, mrCancel},
      {[](TSampleForm& F) { F.btnCancel->SetFocus(); THeadlessPresenter::Press(F, vkReturn); }, mrCancel},
      {[](TSampleForm& F) { F.btnCancel->SetFocus(); THeadlessPresenter::Press(F, vkSpace); }, mrCancel},
      // A terminal sends a space as a typed character.
      {[](TSampleForm& F) { F.btnCancel->SetFocus(); THeadlessPresenter::Type(F, " "); }, mrCancel},
      // A hidden default button is no default.
      {[](TSampleForm& F) {
         F.btnOK->SetVisible(false);
         THeadlessPresenter::Press(F, vkReturn);
         // Enter with the default button hidden sets no result, and the form stays open for the
         // Esc that follows.
         EXPECT_EQ(F.ModalResult(), mrNone);
         THeadlessPresenter::Press(F, vkEscape);
       },
       mrCancel},
  };
  for (const auto& C : Cases) {
    THeadlessPresenter P;
    P.OnModal([&](TForm& F) { C.Act(static_cast<TSampleForm&>(F)); });
    TSampleForm F;
    EXPECT_EQ(F.ShowModal(), C.Expected);
    EXPECT_FALSE(F.Visible());
  }
}

TEST(FormModel, ClickOrderOnCloseRefusalAndEvents) {
  THeadlessPresenter P;
  TSampleForm F;
  std::string Log;
  F.OnShow = [&](TObject*) { Log += "show;"; };
  F.OnHide = [&](TObject*) { Log += "hide;"; };
  F.edName->OnEnter = [&](TObject*) { Log += "enter;"; };
  F.edName->OnExit = [&](TObject*) { Log += "exit;"; };
  // OnClick sees the result already set and may take it back.
  F.btnOK->OnClick = [&](TObject*) {
    // mrOk is 1, so each click logs click1: the button sets the result before OnClick runs.
    Log += "click" + std::to_string(F.ModalResult()) + ";";
    // The first click finds edName empty and takes the result back, so the form stays open.
    if (F.edName->Text().empty()) F.SetModalResult(mrNone);
  };
  int Closes = 0;
  F.OnClose = [&](TObject*, TCloseAction& A) {
    // Only the first close is refused, so the second click is turned down and the third closes.
    if (++Closes == 1) A = caNone;
  };
  P.OnModal([&](TForm&) {
    F.btnOK->Click();
    EXPECT_FALSE(F.ModalDone());
    THeadlessPresenter::Type(F, "ab");
    F.btnOK->Click();
    EXPECT_FALSE(F.ModalDone());  // OnClose refused once
    F.btnOK->Click();
  });
  EXPECT_EQ(F.ShowModal(), mrOk);
  // enter comes before show because edName takes the focus before OnShow fires.
  EXPECT_EQ(Log, "enter;show;click1;click1;click1;hide;");
}

TEST(FormModel, AcceleratorsFocusAndClick) {
  THeadlessPresenter P;
  P.OnModal([](TForm& Form) {
    auto& F = static_cast<TSampleForm&>(Form);
    F.btnOK->SetFocus();
    // Alt+N goes through the label's FocusControl to edName.
    THeadlessPresenter::Press(F, 'N', {ssAlt});
    EXPECT_EQ(F.ActiveControl(), F.edName);
    // Lowercase v still matches &Verbose, and the accelerator both checks and focuses the box.
    THeadlessPresenter::Press(F, 'v', {ssAlt});
    EXPECT_TRUE(F.cbOption->Checked());
    EXPECT_EQ(F.ActiveControl(), F.cbOption);
    // A typed space toggles the focused check box off again.
    THeadlessPresenter::Type(F, " ");
    EXPECT_FALSE(F.cbOption->Checked());
    F.SetModalResult(mrCancel);
  });
  TSampleForm F;
  F.ShowModal();
}

TEST(FormModel, PresenterRefusalsAndVisibleForm) {
  TSampleForm F;
  EXPECT_THROW(F.ShowModal(), EInvalidOperation);  // no presenter
  THeadlessPresenter P;
  // A presenter without an OnModal script refuses as well, and the form is left hidden.
  EXPECT_THROW(F.ShowModal(), EInvalidOperation);  // no script
  EXPECT_FALSE(F.Visible());
  P.OnModal([](TForm&) {});
  EXPECT_THROW(F.ShowModal(), EInvalidOperation);  // left open
  EXPECT_FALSE(F.Visible());
  // A nested ShowModal on a form already showing throws, while the outer one still returns mrOk.
  P.OnModal([](TForm& Form) { EXPECT_THROW(Form.ShowModal(), EInvalidOperation); Form.SetModalResult(mrOk); });
  EXPECT_EQ(F.ShowModal(), mrOk);
  // Nobody can focus a control of a hidden form's hidden child.
  F.edName->SetVisible(false);
  EXPECT_THROW(F.edName->SetFocus(), EInvalidOperation);
}

TEST(FormModel, FormsEnterAndLeaveTheApplicationList) {
  // Compared with the count before, so forms that are already listed do not matter.
  const int32_t Before = Application->FormCount();
  {
    TSampleForm F;
    EXPECT_EQ(Application->FormCount(), Before + 1);
  }
  EXPECT_EQ(Application->FormCount(), Before);
}

}  // namespace
