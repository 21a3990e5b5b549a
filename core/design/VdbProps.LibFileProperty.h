// TVantorLibFileProperty: a client-library file, chosen in an open-file
// dialog; only the chosen file's name is stored, since the library is
// searched for by name.
#pragma once

#include <string>

#include "design/StringProperty.h"

namespace vdb {

class TVantorLibFileProperty : public vcl::TStringProperty {
 public:
  using vcl::TStringProperty::TStringProperty;
  std::string ClassName() const override { return "TVantorLibFileProperty"; }

  vcl::TPropertyAttributes GetAttributes() override { return {vcl::paDialog, vcl::paRevertable}; }
  void Edit() override;
};

}  // namespace vdb
