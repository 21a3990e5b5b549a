/*
 * Holds the designer, the edited objects and the property info. It reads a component's value by
 * index through the property's Get or GetObject accessor, and writes through Set to every
 * component before notifying the designer.
 */
#include "design/PropertyEditor.h"

#include "design/FormDesigner.h"

namespace vcl {

TPropertyEditor::TPropertyEditor(TFormDesigner* ADesigner, std::vector<TPersistent*> AComponents,
                                 const TPropInfo& AProp)
    : FDesigner(ADesigner), FComponents(std::move(AComponents)), FProp(AProp) {
  // Refusing an empty list keeps index 0 valid for GetPropValue and AllEqual.
  if (FComponents.empty()) throw EPropertyError("No component to edit " + FProp.Name + " of");
}

void TPropertyEditor::Edit() {
  if (!GetAttributes().Contains(paValueList)) return;
  std::vector<std::string> Values;
  GetValues([&](const std::string& S) { Values.push_back(S); });
  if (Values.empty()) return;
  const std::string Current = GetValue();
  // Next stays 0 when the current value is not listed, and the last entry wraps around. With
  // values A, B, C: current B gives C, current C gives A. Because the loop does not break, the
  // last match wins.
  size_t Next = 0;
  for (size_t i = 0; i < Values.size(); ++i)
    if (Values[i] == Current) Next = (i + 1) % Values.size();
  SetValue(Values[Next]);
}

void TPropertyEditor::SetValue(const std::string&) {}

void TPropertyEditor::GetValues(const TGetStrProc&) {}

TPersistent* TPropertyEditor::GetComponent(int32_t Index) const {
  if (Index < 0 || Index >= PropCount())
    throw EListError("List index out of bounds (" + std::to_string(Index) + ")");
  return FComponents[static_cast<size_t>(Index)];
}

bool TPropertyEditor::AllEqual() const {
  const TPropertyValue First = GetPropValue(0);
  for (int32_t i = 1; i < PropCount(); ++i)
    if (!(GetPropValue(i) == First)) return false;
  return true;
}

void TPropertyEditor::Revert() {
  // No default means nothing changes and Modified is not called.
  if (FProp.Default) SetPropValue(*FProp.Default);
}

void TPropertyEditor::Modified() {
  // A null designer, outside the designer, makes this a no-op.
  if (FDesigner != nullptr) FDesigner->Modified();
}

TPropertyValue TPropertyEditor::GetPropValue(int32_t Index) const {
  // An object property has no value of its own (GetObjectValue).
  return FProp.Get ? FProp.Get(GetComponent(Index)) : TPropertyValue();
}

TPersistent* TPropertyEditor::GetObjectValue(int32_t Index) const {
  return FProp.GetObject ? FProp.GetObject(GetComponent(Index)) : nullptr;
}

void TPropertyEditor::SetPropValue(const TPropertyValue& Value) {
  // Without a Set accessor it throws before any component changes.
  if (!FProp.Set) throw EPropertyError("Property " + FProp.Name + " cannot be set as a value");
  for (TPersistent* C : FComponents) FProp.Set(C, Value);
  Modified();
}

}  // namespace vcl
