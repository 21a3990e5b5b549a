/*
 * Keeps the label's FocusControl pointer valid: the label subscribes to that control's free
 * notification and clears the pointer when the control is removed.
 */
#include "forms/Label.h"

#include "forms/Accelerators.h"
#include "forms/WinControl.h"

namespace vcl {

void TLabel::SetFocusControl(TWinControl* Value) {
  if (FFocusControl == Value) return;
  // The old subscription is dropped first, so the old control's removal no longer reaches this
  // label.
  if (FFocusControl) RemoveFreeNotification(FFocusControl);
  FFocusControl = Value;
  if (Value) FreeNotification(Value);
}

std::string TLabel::DisplayText() const { return FShowAccelChar ? StripHotKey(Caption()) : Caption(); }

void TLabel::Notification(TComponent* AComponent, TOperation Operation) {
  TControl::Notification(AComponent, Operation);
  if (Operation == opRemove && AComponent == FFocusControl) FFocusControl = nullptr;
}

}  // namespace vcl
