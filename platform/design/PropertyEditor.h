// TPropertyEditor: how the designer shows and changes one published
// property of the selected components. Descendants decide the value text,
// the value list and the dialog; every change goes to all the components
// being edited and tells the designer.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "design/DesignTypes.h"
#include "rtl/ClassRegistry.h"
#include "rtl/Persistent.h"
#include "rtl/PropertyValue.h"
#include "rtl/System.h"

namespace vcl {

class TFormDesigner;

class TPropertyEditor : public TObject {
 public:
  // Components are the objects being edited (at least one), all of which
  // have Prop. The designer may be null outside a designer.
  TPropertyEditor(TFormDesigner* ADesigner, std::vector<TPersistent*> AComponents, const TPropInfo& AProp);
  std::string ClassName() const override { return "TPropertyEditor"; }

  virtual TPropertyAttributes GetAttributes() { return {paRevertable}; }
  // Runs the editor's dialog. Without one, an editor with a value list
  // moves to the value after the current one (what a double click does).
  virtual void Edit();
  // The value of the first component as text.
  virtual std::string GetValue() { return "(unknown)"; }
  // Sets every component's value from Text; the base sets nothing.
  virtual void SetValue(const std::string& Text);
  // Passes the values to choose from to Proc (paValueList).
  virtual void GetValues(const TGetStrProc& Proc);
  virtual std::string GetName() const { return FProp.Name; }

  TFormDesigner* Designer() const { return FDesigner; }
  int32_t PropCount() const { return static_cast<int32_t>(FComponents.size()); }
  // Raises EListError "List index out of bounds (<Index>)".
  TPersistent* GetComponent(int32_t Index) const;
  const TPropInfo& PropInfo() const { return FProp; }
  // Whether every component holds the first one's value.
  bool AllEqual() const;
  // Sets every component back to the property's default (paRevertable);
  // a property without a default keeps its values.
  void Revert();

 protected:
  // Tells the designer that the form changed.
  void Modified();
  TPropertyValue GetPropValue(int32_t Index = 0) const;
  // The object of a pkClass property of component Index.
  TPersistent* GetObjectValue(int32_t Index = 0) const;
  // Sets the value on every component, then Modified.
  void SetPropValue(const TPropertyValue& Value);
  std::string GetStrValue() const { return GetPropValue().Text; }
  void SetStrValue(const std::string& Value) { SetPropValue(TPropertyValue::String(Value)); }

 private:
  TFormDesigner* FDesigner;               // not owned; may be null
  std::vector<TPersistent*> FComponents;  // being edited, not owned
  const TPropInfo& FProp;                 // lives in the class registry
};

// Creates an editor of one class, as the registration keeps it.
using TPropertyEditorClass = std::function<std::unique_ptr<TPropertyEditor>(
    TFormDesigner* Designer, std::vector<TPersistent*> Components, const TPropInfo& Prop)>;

template <class T>
TPropertyEditorClass PropertyEditorClass() {
  return [](TFormDesigner* D, std::vector<TPersistent*> C, const TPropInfo& P) -> std::unique_ptr<TPropertyEditor> {
    return std::make_unique<T>(D, std::move(C), P);
  };
}

}  // namespace vcl
