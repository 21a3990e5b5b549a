// TBevel: a drawn box or line that separates parts of a form.
#pragma once

#include <cstdint>
#include <string>

#include "forms/Control.h"

namespace vcl {

// TBevel only stores these values. The setters update nothing else.
enum TBevelShape : uint8_t { bsBox, bsFrame, bsTopLine, bsBottomLine, bsLeftLine, bsRightLine, bsSpacer };
enum TBevelStyle : uint8_t { bsLowered, bsRaised };

class TBevel : public TControl {
 public:
  // A new bevel is 50 by 50, at left 0 and top 0.
  explicit TBevel(TComponent* AOwner) : TControl(AOwner) { SetBounds(0, 0, 50, 50); }
  std::string ClassName() const override { return "TBevel"; }

  TBevelShape Shape() const { return FShape; }
  void SetShape(TBevelShape Value) { FShape = Value; }
  TBevelStyle Style() const { return FStyle; }
  void SetStyle(TBevelStyle Value) { FStyle = Value; }

 private:
  // With these defaults, a new bevel is a lowered box.
  TBevelShape FShape = bsBox;
  TBevelStyle FStyle = bsLowered;
};

}  // namespace vcl
