/*
 * Adds the query-dataset rules to the shared parameter dialog. SetParams takes a backup of the
 * list, and Closing restores it unless the dialog closed by OK. A Reset button rebuilds the list
 * from the dataset.
 */
#include "core/design/VdbPrmEd.ParamsDlg.h"

#include "core/VdbBasDS.Dataset.h"
#include "forms/Button.h"
#include "forms/CheckBox.h"
#include "forms/ComboBox.h"
#include "forms/Edit.h"

namespace vdb {

TVantorParamsDlg::TVantorParamsDlg(vcl::TComponent* AOwner)
    : TVantorParamsDlgBase(AOwner, false), FBackup(std::make_unique<TVantorParams>()) {
  SetName("VantorParamsDlg");
  btnReset->OnClick = [this](vcl::TObject*) { ResetClicked(); };
}

TVantorParamsDlg::~TVantorParamsDlg() = default;

void TVantorParamsDlg::SetParams(TVantorParams* Value) {
  if (Value != nullptr) FBackup->Assign(Value);
  TVantorParamsDlgBase::SetParams(Value);
}

void TVantorParamsDlg::UpdateEnabled() {
  const bool Any = Selected() != nullptr;
  for (vcl::TControl* C : std::initializer_list<vcl::TControl*>{btnDelete, edName, cbDataType, edValue, cbNull})
    C->SetEnabled(Any);
}

void TVantorParamsDlg::Closing(bool Ok) {
  TVantorParamsDlgBase::Closing(Ok);
  // The base commits the value edit only on OK; on any other close the backup undoes every change
  // made to the live list, including a Reset.
  if (!Ok && FParams != nullptr) FParams->Assign(FBackup.get());
}

void TVantorParamsDlg::ResetClicked() {
  // Reset acts only when the edited list is the attached dataset's own Params; with no dataset, or
  // with another list, nothing happens.
  if (FDataset == nullptr || FDataset->Params() != FParams) return;
  FDataset->ResetParamsList();
  Refill(0);
}

}  // namespace vdb
