// TVantorPathProperty: a folder, chosen in TVantorPathDialog.
#pragma once

#include <string>

#include "design/StringProperty.h"

namespace vdb {

class TVantorPathProperty : public vcl::TStringProperty {
 public:
  using vcl::TStringProperty::TStringProperty;
  std::string ClassName() const override { return "TVantorPathProperty"; }

  vcl::TPropertyAttributes GetAttributes() override { return {vcl::paDialog, vcl::paRevertable}; }
  // Opens TVantorPathDialog on the current value and stores the dialog's Path only when it closes
  // with OK.
  void Edit() override;
};

}  // namespace vdb
