// TAsaLoginComponentEditor: the verb "&Login..." on a TAsaLogin, which runs
// the login dialog against the designed session.
#pragma once

#include <cstdint>
#include <string>

#include "design/ComponentEditor.h"

namespace vdb {

class TAsaLoginComponentEditor : public vcl::TComponentEditor {
 public:
  using vcl::TComponentEditor::TComponentEditor;
  std::string ClassName() const override { return "TAsaLoginComponentEditor"; }

  int32_t GetVerbCount() override { return 1; }
  std::string GetVerb(int32_t Index) override;
  // Index 0 runs Edit; any other does nothing.
  void ExecuteVerb(int32_t Index) override;
  // Runs the login component's Execute, then tells the designer that the
  // form changed (the dialog may have changed the session). A failing
  // login raises before that.
  void Edit() override;
};

}  // namespace vdb
