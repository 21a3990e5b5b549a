// TVantorDBFileProperty: a database file name, chosen in an open-file
// dialog; the full name of the chosen file is stored.
#pragma once

#include <string>

#include "design/StringProperty.h"

namespace vdb {

class TVantorDBFileProperty : public vcl::TStringProperty {
 public:
  using vcl::TStringProperty::TStringProperty;
  std::string ClassName() const override { return "TVantorDBFileProperty"; }

  vcl::TPropertyAttributes GetAttributes() override { return {vcl::paDialog, vcl::paRevertable}; }
  void Edit() override;
};

}  // namespace vdb
