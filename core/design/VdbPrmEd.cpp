/*
 * Provides the designer's Params editor for query datasets and registers it. Edit hands the live
 * list itself to TVantorParamsDlg, which restores its backup unless OK closed it. The designer is
 * told of a change only after OK. Register declares the Params property of TVantorCustomDataset
 * and binds the editor once per process.
 */
#include "core/design/VdbPrmEd.h"

#include "core/VdbBasDS.Dataset.h"
#include "core/VdbBasDS.Register.h"
#include "design/DesignProperties.h"
#include "design/EditorRegistry.h"
#include "design/FormDesigner.h"

namespace vdb {

namespace {

// "Component.Property Parameters", the list's name path in the designer.
std::string CaptionOf(vcl::TPropertyEditor& Editor) {
  auto* C = dynamic_cast<vcl::TComponent*>(Editor.GetComponent(0));
  // Example: a component named Query1 gives "Query1.Params Parameters"; without a component the
  // caption is "Params Parameters".
  return (C != nullptr ? C->Name() + "." : std::string()) + Editor.GetName() + " Parameters";
}

}  // namespace

void TVantorParamsProperty::Edit() {
  auto* List = dynamic_cast<TVantorParams*>(GetObjectValue());
  if (List == nullptr) return;
  TVantorParamsDlg Dialog(nullptr);
  Dialog.SetCaption(CaptionOf(*this));
  // A component that is not a TVantorDataset gives null here, and Reset then does nothing.
  Dialog.SetDataset(dynamic_cast<TVantorDataset*>(GetComponent(0)));
  Dialog.SetParams(List);
  if (Dialog.ShowModal() == vcl::mrOk) Modified();
}

namespace VdbPrmEd {

void Register() {
  static const bool Registered = [] {
    VdbBasDSRegisterClasses();
    vcl::RegisterClassProperty("TVantorCustomDataset",
                               vcl::ObjectProperty("Params", "TVantorParams", &TVantorDataset::Params));
    vcl::RegisterPropertyEditor("TVantorParams", "TVantorCustomDataset", "Params",
                                vcl::PropertyEditorClass<TVantorParamsProperty>());
    return true;
  }();
  (void)Registered;
}

}  // namespace VdbPrmEd

}  // namespace vdb
