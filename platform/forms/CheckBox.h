// TCheckBox: a caption with a check mark that Space toggles.
#pragma once

#include <string>

#include "forms/Types.h"
#include "forms/WinControl.h"

namespace vcl {

class TCheckBox : public TWinControl {
 public:
  explicit TCheckBox(TComponent* AOwner);
  std::string ClassName() const override { return "TCheckBox"; }

  bool Checked() const { return FChecked; }
  // Runs OnClick when the state changes, as the control does.
  void SetChecked(bool Value);

  void KeyPress(char& Key) override;

 private:
  bool FChecked = false;
};

}  // namespace vcl
