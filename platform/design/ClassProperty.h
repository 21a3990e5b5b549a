// TClassProperty: an object property (a string list, for example), shown as
// its class name in parentheses. Its own editor or dialog changes it; the
// text cannot be typed.
#pragma once

#include <string>

#include "design/PropertyEditor.h"

namespace vcl {

class TClassProperty : public TPropertyEditor {
 public:
  using TPropertyEditor::TPropertyEditor;
  std::string ClassName() const override { return "TClassProperty"; }

  TPropertyAttributes GetAttributes() override { return {paMultiSelect, paSubProperties, paReadOnly}; }
  std::string GetValue() override;
};

}  // namespace vcl
