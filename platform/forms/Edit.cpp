/*
 * Keeps the text and caret of a one-line edit. KeyDown moves the caret and deletes forward, and
 * KeyPress inserts and backspaces. Each text change runs Change, which fires OnChange.
 */
#include "forms/Edit.h"

namespace vcl {

TEdit::TEdit(TComponent* AOwner) : TWinControl(AOwner) {
  SetTabStop(true);
  SetBounds(0, 0, 121, 21);
}

void TEdit::SetText(const std::string& Value) {
  if (FMaxLength > 0 && Value.size() > static_cast<size_t>(FMaxLength))
    throw EInvalidOperation("Text is longer than the edit's maximum length");
  // The caret moves to the end even when the text is unchanged.
  FSelStart = static_cast<int32_t>(Value.size());
  if (FText == Value) return;
  FText = Value;
  Change();
}

void TEdit::SetSelStart(int32_t Value) {
  FSelStart = Value < 0 ? 0 : std::min(Value, static_cast<int32_t>(FText.size()));
}

std::string TEdit::DisplayText() const {
  return FPasswordChar ? std::string(FText.size(), FPasswordChar) : FText;
}

void TEdit::Change() {
  if (OnChange) OnChange(this);
}

void TEdit::KeyDown(uint16_t& Key, TShiftState Shift) {
  TWinControl::KeyDown(Key, Shift);
  const int32_t Length = static_cast<int32_t>(FText.size());
  switch (Key) {
    case vkLeft: SetSelStart(FSelStart - 1); break;
    case vkRight: SetSelStart(FSelStart + 1); break;
    // Home and End set the caret directly, without SetSelStart's clamp.
    case vkHome: FSelStart = 0; break;
    case vkEnd: FSelStart = Length; break;
    case vkDelete:
      if (!FReadOnly && FSelStart < Length) {
        FText.erase(static_cast<size_t>(FSelStart), 1);
        Change();
      }
      break;
    default: return;
  }
  Key = 0;
}

void TEdit::KeyPress(char& Key) {
  TWinControl::KeyPress(Key);
  // ReadOnly ignores backspace and typed characters and leaves the key for others.
  if (Key == 0 || FReadOnly) return;
  if (Key == '\b') {
    if (FSelStart > 0) {
      FText.erase(static_cast<size_t>(--FSelStart), 1);
      Change();
    }
    Key = 0;
    return;
  }
  // Control characters and DEL are left unhandled. At MaxLength the typed character is dropped,
  // but Key stays nonzero.
  if (static_cast<unsigned char>(Key) < 32 || Key == 127) return;
  if (FMaxLength > 0 && FText.size() >= static_cast<size_t>(FMaxLength)) return;
  FText.insert(static_cast<size_t>(FSelStart++), 1, Key);
  Key = 0;
  Change();
}

}  // namespace vcl
