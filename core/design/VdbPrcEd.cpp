/*
 * Provides the designer's Params editor for stored-procedure datasets and registers it. Edit works
 * on a detached copy filled by CopyParams, so the component's list changes only when the dialog
 * returns OK. Register declares the Params property of TVantorCustomStoredProc and binds the
 * editor to it once per process.
 */
#include "core/design/VdbPrcEd.h"

#include "core/VdbBasDS.Register.h"
#include "core/VdbBasDS.StoredProc.h"
#include "design/DesignProperties.h"
#include "design/EditorRegistry.h"
#include "design/FormDesigner.h"

namespace vdb {

void TVantorProcParamsProperty::Edit() {
  auto* List = dynamic_cast<TVantorParams*>(GetObjectValue());
  auto* Proc = dynamic_cast<TVantorCustomStoredProc*>(GetComponent(0));
  // The property's object must be a TVantorParams and the first component a
  // TVantorCustomStoredProc; otherwise no dialog opens.
  if (List == nullptr || Proc == nullptr) return;
  TVantorParams Copy;
  Proc->CopyParams(&Copy);
  TVantorProcParamsDlg Dialog(nullptr);
  Dialog.SetCaption(Proc->Name() + "." + GetName() + " Parameters");
  Dialog.SetStoredProcName(Proc->StoredProcName());
  Dialog.SetParams(&Copy);
  if (Dialog.ShowModal() != vcl::mrOk) return;
  List->Assign(&Copy);
  Modified();
}

namespace VdbPrcEd {

void Register() {
  // The function-local static runs the lambda on the first call only; later calls find the
  // registration done.
  static const bool Registered = [] {
    VdbBasDSRegisterClasses();
    vcl::RegisterClassProperty("TVantorCustomStoredProc",
                               vcl::ObjectProperty("Params", "TVantorParams", &TVantorDataset::Params));
    vcl::RegisterPropertyEditor("TVantorParams", "TVantorCustomStoredProc", "Params",
                                vcl::PropertyEditorClass<TVantorProcParamsProperty>());
    return true;
  }();
  (void)Registered;
}

}  // namespace VdbPrcEd

}  // namespace vdb
