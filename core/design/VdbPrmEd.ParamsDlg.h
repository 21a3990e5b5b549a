// TVantorParamsDlg: declares the parameters of a query dataset. It edits
// the live list and keeps a copy to restore when it is not closed by OK.
#pragma once

#include <memory>
#include <string>

#include "core/design/VdbPrmEd.ParamsDlgBase.h"

namespace vdb {

class TVantorDataset;

class TVantorParamsDlg : public TVantorParamsDlgBase {
 public:
  explicit TVantorParamsDlg(vcl::TComponent* AOwner);
  ~TVantorParamsDlg() override;
  std::string ClassName() const override { return "TVantorParamsDlg"; }

  // Also copies the list, to restore it on Cancel.
  void SetParams(TVantorParams* Value) override;
  // The dataset holding the list, which "Reset" rebuilds it from; may be null.
  void SetDataset(TVantorDataset* Value) { FDataset = Value; }

 protected:
  // "Delete", the name, the data type, the value and "Null Value" are
  // enabled exactly when a parameter is selected.
  void UpdateEnabled() override;
  void Closing(bool Ok) override;

 private:
  void ResetClicked();

  std::unique_ptr<TVantorParams> FBackup;  // the list as it was given
  TVantorDataset* FDataset = nullptr;      // not owned
};

}  // namespace vdb
