// TVantorProcParamsDlg: declares the parameters of a stored-procedure
// dataset, with their directions. It edits a copy the caller keeps or drops.
// With a procedure name the procedure's own parameters are shown: none can
// be added or deleted.
#pragma once

#include <string>

#include "core/design/VdbPrmEd.ParamsDlgBase.h"

namespace vdb {

class TVantorProcParamsDlg : public TVantorParamsDlgBase {
 public:
  explicit TVantorProcParamsDlg(vcl::TComponent* AOwner);
  std::string ClassName() const override { return "TVantorProcParamsDlg"; }

  const std::string& StoredProcName() const { return FStoredProcName; }
  void SetStoredProcName(const std::string& Value) { FStoredProcName = Value; }

 protected:
  // "New" without a procedure name; "Delete" with a selection and without
  // one; name, direction and data type with a selection; value and "Null
  // Value" for a selected parameter that is not an output or result.
  void UpdateEnabled() override;

 private:
  std::string FStoredProcName;  // of the component; empty: none
};

}  // namespace vdb
