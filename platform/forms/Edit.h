// TEdit: a one-line text entry. With a PasswordChar it shows that character
// in place of every character typed; the text itself is never shown.
#pragma once

#include <cstdint>
#include <string>

#include "forms/Types.h"
#include "forms/WinControl.h"

namespace vcl {

class TEdit : public TWinControl {
 public:
  explicit TEdit(TComponent* AOwner);
  std::string ClassName() const override { return "TEdit"; }

  const std::string& Text() const { return FText; }
  // Fires OnChange when the text differs; the caret goes to the end. Text
  // longer than MaxLength is refused with EInvalidOperation, not cut.
  void SetText(const std::string& Value);
  char PasswordChar() const { return FPasswordChar; }
  void SetPasswordChar(char Value) { FPasswordChar = Value; }
  // 0: no limit.
  int32_t MaxLength() const { return FMaxLength; }
  void SetMaxLength(int32_t Value) { FMaxLength = Value < 0 ? 0 : Value; }
  bool ReadOnly() const { return FReadOnly; }
  void SetReadOnly(bool Value) { FReadOnly = Value; }
  // The caret: characters before it.
  int32_t SelStart() const { return FSelStart; }
  void SetSelStart(int32_t Value);

  // What a presenter may draw: the text, or PasswordChar for each character.
  std::string DisplayText() const;

  // Left, Right, Home, End and Delete edit the text.
  void KeyDown(uint16_t& Key, TShiftState Shift) override;
  // Printable characters are inserted at the caret, backspace removes the
  // one before it.
  void KeyPress(char& Key) override;

  TNotifyEvent OnChange;

 private:
  void Change();

  std::string FText;
  char FPasswordChar = 0;
  int32_t FMaxLength = 0;
  int32_t FSelStart = 0;
  bool FReadOnly = false;
};

}  // namespace vcl
