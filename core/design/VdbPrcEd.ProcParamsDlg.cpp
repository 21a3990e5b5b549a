/*
 * Enables the parameter dialog's controls from two inputs: whether a procedure name is set, which
 * locks the list of parameters, and which parameter is selected, together with its direction.
 */
#include "core/design/VdbPrcEd.ProcParamsDlg.h"

#include "forms/Button.h"
#include "forms/CheckBox.h"
#include "forms/ComboBox.h"
#include "forms/Edit.h"

namespace vdb {

TVantorProcParamsDlg::TVantorProcParamsDlg(vcl::TComponent* AOwner) : TVantorParamsDlgBase(AOwner, true) {
  SetName("VantorProcParamsDlg");
}

void TVantorProcParamsDlg::UpdateEnabled() {
  TVantorParam* P = Selected();
  const bool NoName = FStoredProcName.empty();
  btnNew->SetEnabled(NoName);
  btnDelete->SetEnabled(P != nullptr && NoName);
  for (vcl::TControl* C : std::initializer_list<vcl::TControl*>{edName, cbParamType, cbDataType})
    C->SetEnabled(P != nullptr);
  // Relies on the order of the directions: only those below vptOutput take a value.
  const bool Takes = P != nullptr && P->ParamType() < vptOutput;
  edValue->SetEnabled(Takes);
  cbNull->SetEnabled(Takes);
}

}  // namespace vdb
