// TPanel: a container, often aligned to an edge of its parent, with an
// optional bevel around it.
#pragma once

#include <cstdint>
#include <string>

#include "forms/WinControl.h"

namespace vcl {

enum TPanelBevel : uint8_t { bvNone, bvLowered, bvRaised, bvSpace };

class TPanel : public TWinControl {
 public:
  explicit TPanel(TComponent* AOwner) : TWinControl(AOwner) { SetBounds(0, 0, 185, 41); }
  std::string ClassName() const override { return "TPanel"; }

  TPanelBevel BevelOuter() const { return FBevelOuter; }
  void SetBevelOuter(TPanelBevel Value) { FBevelOuter = Value; }
  TPanelBevel BevelInner() const { return FBevelInner; }
  void SetBevelInner(TPanelBevel Value) { FBevelInner = Value; }

 private:
  TPanelBevel FBevelOuter = bvRaised;
  TPanelBevel FBevelInner = bvNone;
};

}  // namespace vcl
