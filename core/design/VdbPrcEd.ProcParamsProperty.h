// TVantorProcParamsProperty: Params of a stored-procedure dataset, edited
// in TVantorProcParamsDlg on a copy.
#pragma once

#include <string>

#include "design/ClassProperty.h"

namespace vdb {

class TVantorProcParamsProperty : public vcl::TClassProperty {
 public:
  using vcl::TClassProperty::TClassProperty;
  std::string ClassName() const override { return "TVantorProcParamsProperty"; }

  vcl::TPropertyAttributes GetAttributes() override { return {vcl::paDialog}; }
  // Edits a copy of the component's parameters; OK puts it in place and
  // tells the designer, anything else drops it.
  void Edit() override;
};

}  // namespace vdb
