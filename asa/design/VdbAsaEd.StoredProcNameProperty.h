// TAsaStoredProcNameProperty: StoredProcName of TAsaStoredProc, chosen from
// the procedures of every owner on the component's session, as
// "owner.name".
#pragma once

#include <string>

#include "design/StringProperty.h"

namespace vdb {

class TAsaStoredProcNameProperty : public vcl::TStringProperty {
 public:
  using vcl::TStringProperty::TStringProperty;
  std::string ClassName() const override { return "TAsaStoredProcNameProperty"; }

  vcl::TPropertyAttributes GetAttributes() override { return {vcl::paValueList, vcl::paMultiSelect, vcl::paSortList}; }
  // Reads the catalog through the first edited component's session; errors
  // of the connect or the query propagate.
  void GetValues(const vcl::TGetStrProc& Proc) override;
};

}  // namespace vdb
