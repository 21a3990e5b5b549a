// TVantorParamsProperty: Params of a query dataset, edited in
// TVantorParamsDlg.
#pragma once

#include <string>

#include "design/ClassProperty.h"

namespace vdb {

class TVantorParamsProperty : public vcl::TClassProperty {
 public:
  using vcl::TClassProperty::TClassProperty;
  std::string ClassName() const override { return "TVantorParamsProperty"; }

  vcl::TPropertyAttributes GetAttributes() override { return {vcl::paDialog}; }
  // Edits the live list; OK tells the designer, anything else restores it.
  void Edit() override;
};

}  // namespace vdb
