// TEnumProperty: one of the names of an enumeration, chosen from its sorted list.
// A name is matched without regard to case; any other text raises
// EPropertyError.
#pragma once

#include <string>

#include "design/PropertyEditor.h"

namespace vcl {

class TEnumProperty : public TPropertyEditor {
 public:
  using TPropertyEditor::TPropertyEditor;
  std::string ClassName() const override { return "TEnumProperty"; }

  TPropertyAttributes GetAttributes() override { return {paMultiSelect, paValueList, paSortList, paRevertable}; }
  std::string GetValue() override;
  void SetValue(const std::string& Text) override;
  void GetValues(const TGetStrProc& Proc) override;

 protected:
  // The name Text stands for; raises EPropertyError when there is none.
  std::string NameOf(const std::string& Text) const;
};

}  // namespace vcl
