/*
 * Picks the editor class for a property or a component from registrations kept in one static
 * registry. A property entry matches when the property's type name equals or descends from its
 * type, and its component class and property name, when given, match the first selected component.
 * Among matches a named entry beats an unnamed one, then the more specific component class wins,
 * then the more specific property type. Without a match the property's kind picks a built-in
 * editor, and a component gets the base editor.
 */
#include "design/EditorRegistry.h"

#include "design/BoolProperty.h"
#include "design/ClassProperty.h"
#include "design/ComponentProperty.h"
#include "design/EnumProperty.h"
#include "design/FloatProperty.h"
#include "design/IntegerProperty.h"
#include "design/SetProperty.h"
#include "design/StringProperty.h"
#include "rtl/StrUtils.h"

namespace vcl {

namespace {

// >0 when class A is more specific than class B (A descends from B, or only
// A is given), <0 the other way round, 0 when neither is.
int CompareClasses(const std::string& A, const std::string& B) {
  if (AnsiSameText(A, B)) return 0;
  // An empty class stands for any class, so it ranks below every named one; two unrelated classes
  // tie.
  if (A.empty()) return -1;
  if (B.empty()) return 1;
  if (ClassInheritsFrom(A, B)) return 1;
  if (ClassInheritsFrom(B, A)) return -1;
  return 0;
}

TPropertyEditorClass DefaultEditorClass(TPropKind Kind) {
  switch (Kind) {
    case pkInteger: return PropertyEditorClass<TIntegerProperty>();
    case pkFloat: return PropertyEditorClass<TFloatProperty>();
    case pkString: return PropertyEditorClass<TStringProperty>();
    case pkBoolean: return PropertyEditorClass<TBoolProperty>();
    case pkEnumeration: return PropertyEditorClass<TEnumProperty>();
    case pkSet: return PropertyEditorClass<TSetProperty>();
    case pkStrings: return PropertyEditorClass<TClassProperty>();
    case pkComponent: return PropertyEditorClass<TComponentProperty>();
    case pkClass: return PropertyEditorClass<TClassProperty>();
  }
  // Kinds outside the switch get the base editor.
  return PropertyEditorClass<TPropertyEditor>();
}

}  // namespace

// This is the name matched against PropertyType; for pkClass it is the declared type name, so an
// entry for an ancestor class matches too.
std::string PropertyTypeName(const TPropInfo& Prop) {
  switch (Prop.Kind) {
    case pkInteger: return "Integer";
    case pkFloat: return "Extended";
    case pkString: return "string";
    case pkBoolean: return "Boolean";
    case pkEnumeration: return "Enumeration";
    case pkSet: return "Set";
    case pkStrings: return "TStrings";
    case pkComponent: return "TComponent";
    case pkClass: return Prop.TypeName;
  }
  return std::string();
}

// Names compare case-insensitively; a name the class registry does not know matches only itself,
// so scalar names such as Integer match only exactly.
bool ClassInheritsFrom(const std::string& ClassName, const std::string& AncestorName) {
  if (AnsiSameText(ClassName, AncestorName)) return true;
  const TComponentClass* Class = GetClass(ClassName);
  return Class != nullptr && Class->InheritsFrom(AncestorName);
}

void TEditorRegistry::RegisterPropertyEditor(const std::string& PropertyType, const std::string& ComponentClass,
                                             const std::string& PropertyName, TPropertyEditorClass EditorClass) {
  FPropertyEditors.push_back({PropertyType, ComponentClass, PropertyName, std::move(EditorClass)});
}

void TEditorRegistry::RegisterComponentEditor(const std::string& ComponentClass, TComponentEditorClass EditorClass) {
  FComponentEditors.push_back({ComponentClass, std::move(EditorClass)});
}

std::unique_ptr<TPropertyEditor> TEditorRegistry::GetPropertyEditor(TFormDesigner* Designer,
                                                                    std::vector<TPersistent*> Components,
                                                                    const TPropInfo& Prop) const {
  // An empty selection throws EPropertyError; otherwise the first component's class is used for
  // matching.
  if (Components.empty()) throw EPropertyError("No component to edit " + Prop.Name + " of");
  const std::string ComponentClass = Components.front()->ClassName();
  const std::string Type = PropertyTypeName(Prop);
  const TPropertyEntry* Best = nullptr;
  for (const TPropertyEntry& E : FPropertyEditors) {
    if (!ClassInheritsFrom(Type, E.PropertyType)) continue;
    if (!E.ComponentClass.empty() && !ClassInheritsFrom(ComponentClass, E.ComponentClass)) continue;
    if (!E.PropertyName.empty() && !AnsiSameText(E.PropertyName, Prop.Name)) continue;
    if (Best != nullptr) {
      const bool Named = !E.PropertyName.empty(), BestNamed = !Best->PropertyName.empty();
      // Example: an entry (Integer, TDerived, Width) beats a best (Integer, TBase, empty) on the
      // name alone; with both unnamed, TDerived wins when it descends from TBase.
      int Order = Named == BestNamed ? 0 : (Named ? 1 : -1);
      if (Order == 0) Order = CompareClasses(E.ComponentClass, Best->ComponentClass);
      if (Order == 0) Order = CompareClasses(E.PropertyType, Best->PropertyType);
      // Order 0 falls through to Best = &E, so a tie goes to the later registration.
      if (Order < 0) continue;
    }
    Best = &E;
  }
  const TPropertyEditorClass& EditorClass = Best != nullptr ? Best->EditorClass : DefaultEditorClass(Prop.Kind);
  return EditorClass(Designer, std::move(Components), Prop);
}

std::unique_ptr<TComponentEditor> TEditorRegistry::GetComponentEditor(TComponent* Component,
                                                                      TFormDesigner* Designer) const {
  const TComponentEntry* Best = nullptr;
  for (const TComponentEntry& E : FComponentEditors) {
    if (!ClassInheritsFrom(Component->ClassName(), E.ComponentClass)) continue;
    // Equal or more specific classes replace Best, so the latest of equally specific registrations
    // wins.
    if (Best != nullptr && CompareClasses(E.ComponentClass, Best->ComponentClass) < 0) continue;
    Best = &E;
  }
  if (Best == nullptr) return std::make_unique<TComponentEditor>(Component, Designer);
  return Best->EditorClass(Component, Designer);
}

// A function-local static is built on first use, so registrations made from other static
// initializers find it constructed.
TEditorRegistry& Editors() {
  static TEditorRegistry Registry;
  return Registry;
}

void RegisterPropertyEditor(const std::string& PropertyType, const std::string& ComponentClass,
                            const std::string& PropertyName, TPropertyEditorClass EditorClass) {
  Editors().RegisterPropertyEditor(PropertyType, ComponentClass, PropertyName, std::move(EditorClass));
}

void RegisterComponentEditor(const std::string& ComponentClass, TComponentEditorClass EditorClass) {
  Editors().RegisterComponentEditor(ComponentClass, std::move(EditorClass));
}

}  // namespace vcl
