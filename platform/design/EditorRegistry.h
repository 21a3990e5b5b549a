// Which editor the designer uses for a property or a component.
//
// A property editor is registered for a property type, optionally narrowed
// to a component class (and its descendants) and to a property name (without
// regard to case). Of the registrations that fit a property, the most
// specific wins: one naming the property beats one that does not; then one
// for a more derived component class beats one for its ancestor or for any
// class; then one for the property's own type beats one for an ancestor
// type. Between equally specific ones the later registration wins. Without
// a fitting registration the property's kind decides (string, integer,
// enumeration, set, class, component reference).
//
// Property types are named as the designer names them: "string",
// "Integer", "Extended", "Boolean", "Enumeration", "Set", "TStrings" and
// "TComponent" for the kinds of published properties. Component classes
// and class types are names of the class registry, whose parents decide
// what descends from what.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "design/ComponentEditor.h"
#include "design/PropertyEditor.h"
#include "rtl/ClassRegistry.h"
#include "rtl/Components.h"
#include "rtl/System.h"

namespace vcl {

class TEditorRegistry {
 public:
  // ComponentClass and PropertyName may be empty (any).
  void RegisterPropertyEditor(const std::string& PropertyType, const std::string& ComponentClass,
                              const std::string& PropertyName, TPropertyEditorClass EditorClass);
  // The editor for a class and its descendants; the most derived class
  // wins, and the later of two registrations for the same class.
  void RegisterComponentEditor(const std::string& ComponentClass, TComponentEditorClass EditorClass);

  // The editor of Prop for Components (the first one decides the class).
  std::unique_ptr<TPropertyEditor> GetPropertyEditor(TFormDesigner* Designer, std::vector<TPersistent*> Components,
                                                     const TPropInfo& Prop) const;
  // The registered component editor, else the base TComponentEditor.
  std::unique_ptr<TComponentEditor> GetComponentEditor(TComponent* Component, TFormDesigner* Designer) const;

 private:
  struct TPropertyEntry {
    std::string PropertyType;
    std::string ComponentClass;  // empty: any
    std::string PropertyName;    // empty: any
    TPropertyEditorClass EditorClass;
  };
  struct TComponentEntry {
    std::string ComponentClass;
    TComponentEditorClass EditorClass;
  };
  std::vector<TPropertyEntry> FPropertyEditors;    // in registration order
  std::vector<TComponentEntry> FComponentEditors;  // in registration order
};

// The type name of a published property (see above).
std::string PropertyTypeName(const TPropInfo& Prop);
// Whether the class named ClassName is AncestorName or descends from it in
// the class registry (names compare without regard to case).
bool ClassInheritsFrom(const std::string& ClassName, const std::string& AncestorName);

// The registry of the process, which the designer uses and Register
// routines of design-time modules fill.
TEditorRegistry& Editors();
void RegisterPropertyEditor(const std::string& PropertyType, const std::string& ComponentClass,
                            const std::string& PropertyName, TPropertyEditorClass EditorClass);
void RegisterComponentEditor(const std::string& ComponentClass, TComponentEditorClass EditorClass);

}  // namespace vcl
