// TStringProperty: a string edited as it is typed.
#pragma once

#include <string>

#include "design/PropertyEditor.h"

namespace vcl {

class TStringProperty : public TPropertyEditor {
 public:
  using TPropertyEditor::TPropertyEditor;
  std::string ClassName() const override { return "TStringProperty"; }

  TPropertyAttributes GetAttributes() override { return {paMultiSelect, paRevertable}; }
  std::string GetValue() override { return GetStrValue(); }
  void SetValue(const std::string& Text) override { SetStrValue(Text); }
};

}  // namespace vcl
