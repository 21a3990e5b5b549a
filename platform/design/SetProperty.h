// TSetProperty: a set written as "[a,b]"; elements are the enumeration's names,
// matched without regard to case.
#pragma once

#include <string>

#include "design/PropertyEditor.h"

namespace vcl {

class TSetProperty : public TPropertyEditor {
 public:
  using TPropertyEditor::TPropertyEditor;
  std::string ClassName() const override { return "TSetProperty"; }

  TPropertyAttributes GetAttributes() override { return {paMultiSelect, paRevertable}; }
  std::string GetValue() override;
  void SetValue(const std::string& Text) override;
};

}  // namespace vcl
