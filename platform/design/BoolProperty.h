// TBoolProperty: False or True, chosen from a list.
#pragma once

#include <string>

#include "design/EnumProperty.h"

namespace vcl {

class TBoolProperty : public TEnumProperty {
 public:
  using TEnumProperty::TEnumProperty;
  std::string ClassName() const override { return "TBoolProperty"; }

  std::string GetValue() override;
  void SetValue(const std::string& Text) override;
};

}  // namespace vcl
