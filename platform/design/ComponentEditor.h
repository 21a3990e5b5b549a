// TComponentEditor: the verbs a designer offers on a component (its context
// menu) and what a double click does. The base has no verbs; a double click
// runs the first verb when a descendant has one.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "rtl/Components.h"
#include "rtl/System.h"

namespace vcl {

class TFormDesigner;

class TComponentEditor : public TObject {
 public:
  // The designer may be null outside a designer.
  TComponentEditor(TComponent* AComponent, TFormDesigner* ADesigner);
  std::string ClassName() const override { return "TComponentEditor"; }

  virtual int32_t GetVerbCount() { return 0; }
  // The verb's caption ('&' marks its accelerator); empty for an index
  // without a verb.
  virtual std::string GetVerb(int32_t Index);
  virtual void ExecuteVerb(int32_t Index);
  virtual void Edit();

  TComponent* Component() const { return FComponent; }
  TFormDesigner* Designer() const { return FDesigner; }

 private:
  TComponent* FComponent;     // the edited component, not owned
  TFormDesigner* FDesigner;   // not owned; may be null
};

using TComponentEditorClass =
    std::function<std::unique_ptr<TComponentEditor>(TComponent* Component, TFormDesigner* Designer)>;

template <class T>
TComponentEditorClass ComponentEditorClass() {
  return [](TComponent* C, TFormDesigner* D) -> std::unique_ptr<TComponentEditor> {
    return std::make_unique<T>(C, D);
  };
}

}  // namespace vcl
