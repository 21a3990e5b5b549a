// TGroupBox: a framed container with a caption; not a tab stop itself, its
// children are.
#pragma once

#include <string>

#include "forms/WinControl.h"

namespace vcl {

class TGroupBox : public TWinControl {
 public:
  explicit TGroupBox(TComponent* AOwner) : TWinControl(AOwner) { SetBounds(0, 0, 185, 105); }
  std::string ClassName() const override { return "TGroupBox"; }
};

}  // namespace vcl
