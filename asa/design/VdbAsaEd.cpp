/*
 * Implements the design-time editors of the SQL Anywhere components: the login verb, the
 * stored-procedure name list read from the server catalog, and the one-time registration that ties
 * them and the session's file editors to their classes. The verb leads through Edit to the login
 * component's Execute. GetValues opens a temporary dataset on the edited component's session and
 * hands each "owner.name" to the designer's callback.
 */
#include "asa/design/VdbAsaEd.h"

#include <memory>

#include "asa/VdbAsaDS.h"
#include "asa/VdbAsaLg.h"
#include "core/design/VdbProps.h"
#include "design/EditorRegistry.h"
#include "design/FormDesigner.h"
#include "rtl/StrUtils.h"

namespace vdb {

std::string TAsaLoginComponentEditor::GetVerb(int32_t Index) {
  return Index == 0 ? std::string("&Login...") : std::string();
}

void TAsaLoginComponentEditor::ExecuteVerb(int32_t Index) {
  if (Index == 0) Edit();
}

void TAsaLoginComponentEditor::Edit() {
  auto* Login = dynamic_cast<TAsaLogin*>(Component());
  // A component that is not a TAsaLogin does nothing, and the designer is not told of a change.
  if (Login == nullptr) return;
  Login->Execute();
  if (Designer() != nullptr) Designer()->Modified();
}

void TAsaStoredProcNameProperty::GetValues(const vcl::TGetStrProc& Proc) {
  // The dataset has no owner and is freed by the unique_ptr, also when Open or a read throws. A
  // component that is not a TVantorDataset leaves the session null.
  auto Dataset = std::make_unique<TAsaDataset>(nullptr);
  auto* StoredProc = dynamic_cast<TVantorDataset*>(GetComponent(0));
  Dataset->SetSession(StoredProc != nullptr ? StoredProc->Session() : nullptr);
  // Joins each procedure to its creator's user row; the rows come ordered by owner, then by name.
  Dataset->SQL()->Add(
      "select user_name, proc_name from sys.sysprocedure, sys.sysuserperms where creator=user_id order by 1,2");
  Dataset->Open();
  while (!Dataset->Eof()) {
    // Both columns are trimmed on the right, so padded values still give "owner.name" without
    // trailing blanks.
    Proc(vcl::TrimRight(Dataset->FieldByName("user_name")->AsString()) + "." +
         vcl::TrimRight(Dataset->FieldByName("proc_name")->AsString()));
    Dataset->Next();
  }
  Dataset->Close();
}

namespace VdbAsaEd {

void Register() {
  // The lambda runs on the first call only; the dataset and login units register their own classes
  // before the editors are tied to them.
  static const bool Registered = [] {
    VdbAsaDSRegister();
    VdbAsaLgRegister();
    vcl::RegisterPropertyEditor("string", "TAsaSession", "LibraryFile",
                                vcl::PropertyEditorClass<TVantorLibFileProperty>());
    vcl::RegisterPropertyEditor("string", "TAsaSession", "LibraryPath",
                                vcl::PropertyEditorClass<TVantorPathProperty>());
    vcl::RegisterPropertyEditor("string", "TAsaSession", "LoginDatabase",
                                vcl::PropertyEditorClass<TVantorDBFileProperty>());
    vcl::RegisterComponentEditor("TAsaLogin", vcl::ComponentEditorClass<TAsaLoginComponentEditor>());
    vcl::RegisterPropertyEditor("string", "TAsaStoredProc", "StoredProcName",
                                vcl::PropertyEditorClass<TAsaStoredProcNameProperty>());
    return true;
  }();
  (void)Registered;
}

}  // namespace VdbAsaEd

}  // namespace vdb
