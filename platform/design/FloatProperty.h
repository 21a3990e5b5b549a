// TFloatProperty: a floating-point number, '.' as the decimal separator.
#pragma once

#include <string>

#include "design/PropertyEditor.h"

namespace vcl {

class TFloatProperty : public TPropertyEditor {
 public:
  using TPropertyEditor::TPropertyEditor;
  std::string ClassName() const override { return "TFloatProperty"; }

  TPropertyAttributes GetAttributes() override { return {paMultiSelect, paRevertable}; }
  std::string GetValue() override;
  void SetValue(const std::string& Text) override;
};

}  // namespace vcl
