// TButton: a push button. Clicking it sets its form's modal result (when it
// has one) and runs OnClick. The form's Enter clicks the Default button,
// Esc the Cancel button.
#pragma once

#include <string>

#include "forms/Types.h"
#include "forms/WinControl.h"

namespace vcl {

class TButton : public TWinControl {
 public:
  explicit TButton(TComponent* AOwner);
  std::string ClassName() const override { return "TButton"; }

  bool Default() const { return FDefault; }
  void SetDefault(bool Value) { FDefault = Value; }
  bool Cancel() const { return FCancel; }
  void SetCancel(bool Value) { FCancel = Value; }
  TModalResult ModalResult() const { return FModalResult; }
  void SetModalResult(TModalResult Value) { FModalResult = Value; }

  void Click() override;
  // Space and Enter click the focused button.
  void KeyDown(uint16_t& Key, TShiftState Shift) override;
  // A space typed (as a terminal sends it) clicks it too.
  void KeyPress(char& Key) override;

 private:
  bool FDefault = false;
  bool FCancel = false;
  TModalResult FModalResult = mrNone;
};

}  // namespace vcl
