/*
 * Keeps a checked flag that SetChecked changes and Space toggles; each real change of state runs
 * Click, so OnClick fires.
 */
#include "forms/CheckBox.h"

namespace vcl {

TCheckBox::TCheckBox(TComponent* AOwner) : TWinControl(AOwner) {
  SetTabStop(true);
  SetBounds(0, 0, 97, 17);
}

void TCheckBox::SetChecked(bool Value) {
  if (FChecked == Value) return;
  FChecked = Value;
  Click();
}

void TCheckBox::KeyPress(char& Key) {
  TWinControl::KeyPress(Key);
  if (Key != ' ') return;
  Key = 0;
  SetChecked(!FChecked);
}

}  // namespace vcl
