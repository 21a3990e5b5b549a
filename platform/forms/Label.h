// TLabel: a caption on a form. Its accelerator moves the focus to its
// FocusControl.
#pragma once

#include <string>

#include "forms/Control.h"

namespace vcl {

class TWinControl;

class TLabel : public TControl {
 public:
  explicit TLabel(TComponent* AOwner) : TControl(AOwner) {}
  std::string ClassName() const override { return "TLabel"; }

  TWinControl* FocusControl() const { return FFocusControl; }
  void SetFocusControl(TWinControl* Value);
  bool ShowAccelChar() const { return FShowAccelChar; }
  void SetShowAccelChar(bool Value) { FShowAccelChar = Value; }
  // The caption as shown: accelerator marks removed when they are shown.
  std::string DisplayText() const;

 protected:
  void Notification(TComponent* AComponent, TOperation Operation) override;

 private:
  TWinControl* FFocusControl = nullptr;  // not owned; cleared when it goes
  bool FShowAccelChar = true;
};

}  // namespace vcl
