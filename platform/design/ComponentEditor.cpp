/*
 * Holds its component and designer without owning them; Edit runs verb 0 only when a descendant
 * reports verbs.
 */
#include "design/ComponentEditor.h"

namespace vcl {

TComponentEditor::TComponentEditor(TComponent* AComponent, TFormDesigner* ADesigner)
    : FComponent(AComponent), FDesigner(ADesigner) {}

std::string TComponentEditor::GetVerb(int32_t) { return std::string(); }

void TComponentEditor::ExecuteVerb(int32_t) {}

void TComponentEditor::Edit() {
  if (GetVerbCount() > 0) ExecuteVerb(0);
}

}  // namespace vcl
