// TIntegerProperty: a whole number; a text that is not one raises EPropertyError.
#pragma once

#include <string>

#include "design/PropertyEditor.h"

namespace vcl {

class TIntegerProperty : public TPropertyEditor {
 public:
  using TPropertyEditor::TPropertyEditor;
  std::string ClassName() const override { return "TIntegerProperty"; }

  TPropertyAttributes GetAttributes() override { return {paMultiSelect, paRevertable}; }
  std::string GetValue() override;
  void SetValue(const std::string& Text) override;
};

}  // namespace vcl
