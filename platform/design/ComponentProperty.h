// TComponentProperty: a reference to another component of the designed form,
// chosen by name from the components the property accepts; an empty text
// clears it.
#pragma once

#include <string>

#include "design/PropertyEditor.h"

namespace vcl {

class TComponentProperty : public TPropertyEditor {
 public:
  using TPropertyEditor::TPropertyEditor;
  std::string ClassName() const override { return "TComponentProperty"; }

  TPropertyAttributes GetAttributes() override {
    return {paMultiSelect, paValueList, paSortList, paRevertable};
  }
  std::string GetValue() override;
  void SetValue(const std::string& Text) override;
  void GetValues(const TGetStrProc& Proc) override;
};

}  // namespace vcl
