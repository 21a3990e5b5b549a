/*
 * Implements the form's focus, key routing and modal showing. Keys go to the active control first;
 * any key it leaves nonzero becomes a Tab move, a default or cancel button click, or an
 * accelerator search through DialogChar. ShowModal hands control to the presenter, which calls
 * DispatchKey, DispatchChar and ModalDone until a result sticks. Controls report visibility and
 * enabled changes through ControlFocusLost so that the focus leaves a control that can no longer
 * hold it.
 */
#include "forms/Form.h"

#include "forms/Accelerators.h"
#include "forms/Button.h"
#include "forms/CheckBox.h"
#include "forms/Label.h"
#include "forms/Presenter.h"
#include "rtl/Application.h"
#include "rtl/ClassRegistry.h"

namespace vcl {

namespace {

// Every control inside Container, depth first in insertion order.
template <class Visit>
bool ForEachControl(const TWinControl* Container, Visit&& Fn) {
  for (int32_t i = 0; i < Container->ControlCount(); ++i) {
    TControl* C = Container->Controls(i);
    // A visitor that returns true stops the whole walk.
    if (Fn(C)) return true;
    if (auto* Win = dynamic_cast<TWinControl*>(C))
      if (ForEachControl(Win, Fn)) return true;
  }
  return false;
}

TButton* FindButton(const TForm* Form, bool (TButton::*Flag)() const) {
  TButton* Found = nullptr;
  ForEachControl(Form, [&](TControl* C) {
    auto* B = dynamic_cast<TButton*>(C);
    // The first matching button in depth-first order wins.
    if (B && (B->*Flag)() && B->Showing() && B->EnabledInChain()) Found = B;
    return Found != nullptr;
  });
  return Found;
}

}  // namespace

TForm::TForm(TComponent* AOwner) : TWinControl(AOwner) {
  SetVisible(false);
  SetBounds(0, 0, 320, 240);
  // The form registers here, and the destructor unregisters it.
  Application->RegisterForm(this);
}

TForm::~TForm() {
  FActiveControl = nullptr;
  Application->UnregisterForm(this);
}

int32_t TForm::ClientWidth() const { return std::max(Width() - kFrameWidth, 0); }

int32_t TForm::ClientHeight() const { return std::max(Height() - kFrameHeight, 0); }

void TForm::SetActiveControl(TWinControl* Control) {
  if (Control == FActiveControl) return;
  // A control on another form is always refused. One that cannot take the focus is refused only
  // while the form shows, so the focus can be set before ShowModal.
  if (Control && (GetParentForm(Control) != this || (Showing() && !Control->CanFocus())))
    throw EInvalidOperation("Cannot focus a disabled or invisible window");
  // The old control's OnExit may refuse by raising; the focus stays then.
  if (FActiveControl) FActiveControl->DoExit();
  FActiveControl = Control;
  if (Control) Control->DoEnter();
}

TModalResult TForm::ShowModal() {
  if (Visible()) throw EInvalidOperation("Cannot make a visible window modal");
  TFormPresenter* P = Presenter();
  if (P == nullptr) throw EInvalidOperation("No presenter to show the form");
  FModalResult = mrNone;
  SetVisible(true);
  try {
    // Before the loop, the focus goes to FindNextControl's pick from the start when none is set or
    // the set control cannot take it.
    if (FActiveControl == nullptr || !FActiveControl->CanFocus())
      SetActiveControl(FindNextControl(nullptr, true, true, false));
    DoShow();
    P->RunModal(*this);
  } catch (...) {
    SetVisible(false);
    throw;
  }
  SetVisible(false);
  DoHide();
  return FModalResult;
}

bool TForm::ModalDone() {
  if (FModalResult == mrNone) return false;
  bool CanClose = true;
  if (OnCloseQuery) OnCloseQuery(this, CanClose);
  // OnClose sees caHide by default and may set caNone to keep the form open; a refused query skips
  // OnClose.
  TCloseAction Action = CanClose ? caHide : caNone;
  if (CanClose && OnClose) OnClose(this, Action);
  // Resetting the result lets the presenter continue its loop.
  if (Action == caNone) FModalResult = mrNone;
  return FModalResult != mrNone;
}

void TForm::DispatchKey(uint16_t Key, TShiftState Shift) {
  if (FActiveControl) FActiveControl->KeyDown(Key, Shift);
  // A control that consumed the key has set it to 0.
  if (Key == 0) return;
  if (Key == vkTab && !Shift.Contains(ssAlt) && !Shift.Contains(ssCtrl)) {
    SelectNext(FActiveControl, !Shift.Contains(ssShift), true);
  } else if (Key == vkReturn && Shift.Empty()) {
    if (TButton* B = DefaultButton()) B->Click();
  } else if (Key == vkEscape && Shift.Empty()) {
    if (TButton* B = CancelButton()) B->Click();
  } else if (Shift.Contains(ssAlt) && Key < 0x80) {
    DialogChar(static_cast<char>(Key));
  }
}

void TForm::DispatchChar(char Key) {
  if (FActiveControl) FActiveControl->KeyPress(Key);
}

TButton* TForm::DefaultButton() const { return FindButton(this, &TButton::Default); }

TButton* TForm::CancelButton() const { return FindButton(this, &TButton::Cancel); }

bool TForm::DialogChar(char Key) {
  return ForEachControl(this, [&](TControl* C) {
    // Only showing, enabled controls whose caption accelerator matches Key are considered.
    if (!C->Showing() || !C->EnabledInChain() || !IsAccel(Key, C->Caption())) return false;
    if (auto* L = dynamic_cast<TLabel*>(C)) {
      // A label only forwards the focus, and only when ShowAccelChar is on and its target can take
      // the focus; otherwise the search goes on.
      if (!L->ShowAccelChar() || !L->FocusControl() || !L->FocusControl()->CanFocus()) return false;
      L->FocusControl()->SetFocus();
    } else if (auto* B = dynamic_cast<TButton*>(C)) {
      B->SetFocus();
      B->Click();
    } else if (auto* K = dynamic_cast<TCheckBox*>(C)) {
      K->SetFocus();
      K->SetChecked(!K->Checked());
    } else {
      return false;
    }
    return true;
  });
}

void TForm::DoCreate() {
  if (OnCreate) OnCreate(this);
}

void TForm::DoShow() {
  if (OnShow) OnShow(this);
}

void TForm::DoHide() {
  if (OnHide) OnHide(this);
}

void TForm::Notification(TComponent* AComponent, TOperation Operation) {
  TWinControl::Notification(AComponent, Operation);
  // Forgets a freed active control so no later call reaches it.
  if (Operation == opRemove && AComponent == FActiveControl) FActiveControl = nullptr;
}

// Left empty so that a form's own visibility change does not realign a parent or look for a form
// above itself.
void TForm::VisibleChanged() {}

void TForm::ControlFocusLost(TControl* Control) {
  // Nothing happens when the focus is still valid or the form is hidden.
  if (!FActiveControl || !Showing() || FActiveControl->CanFocus()) return;
  // Only when the control that changed holds the focus or contains it.
  bool Contains = false;
  for (TControl* C = FActiveControl; C && !Contains; C = C->Parent()) Contains = C == Control;
  if (!Contains) return;
  TWinControl* Next = FindNextControl(FActiveControl, true, true, false);
  // With no other focusable control, OnExit runs and the focus is dropped without any OnEnter.
  if (Next == nullptr) {
    FActiveControl->DoExit();
    FActiveControl = nullptr;
    return;
  }
  SetActiveControl(Next);
}

void RegisterFormClass() {
  static const bool Registered =
      (RegisterClass("TForm", [](TComponent* Owner) -> TComponent* { return new TForm(Owner); }), true);
  (void)Registered;
}

namespace {

// Runs the registration during static initialization.
const bool FormRegistered = (RegisterFormClass(), true);

}  // namespace

}  // namespace vcl
