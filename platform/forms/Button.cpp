#include "forms/Button.h"

#include "forms/Form.h"

namespace vcl {

TButton::TButton(TComponent* AOwner) : TWinControl(AOwner) {
  SetTabStop(true);
  SetBounds(0, 0, 75, 25);
}

void TButton::Click() {
  // The result first, so that OnClick can still take it back.
  if (FModalResult != mrNone)
    if (TForm* Form = GetParentForm(this)) Form->SetModalResult(FModalResult);
  TWinControl::Click();
}

void TButton::KeyDown(uint16_t& Key, TShiftState Shift) {
  TWinControl::KeyDown(Key, Shift);
  if ((Key == vkSpace || Key == vkReturn) && Shift.Empty()) {
    Key = 0;
    Click();
  }
}

void TButton::KeyPress(char& Key) {
  TWinControl::KeyPress(Key);
  if (Key != ' ') return;
  Key = 0;
  Click();
}

}  // namespace vcl
