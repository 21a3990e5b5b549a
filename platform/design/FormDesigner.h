// TFormDesigner: one form or data module being designed. It owns the root
// component (whose components carry csDesigning while designed), keeps the
// selection and a modified flag, hands out the editors of the process's
// registry, and saves the form file.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "design/ComponentEditor.h"
#include "design/PropertyEditor.h"
#include "rtl/Components.h"
#include "rtl/System.h"

namespace vcl {

class TFormDesigner : public TObject {
 public:
  // Designs Root (taken over and freed with the designer), saved to
  // FileName.
  TFormDesigner(std::unique_ptr<TComponent> Root, std::string FileName);
  ~TFormDesigner() override;
  TFormDesigner(const TFormDesigner&) = delete;
  TFormDesigner& operator=(const TFormDesigner&) = delete;
  std::string ClassName() const override { return "TFormDesigner"; }

  // Reads a form file: the root of the file's class is made first and
  // marked designing, so that every component is designed while it is
  // read and loaded. Read errors propagate (EReadError and its kin).
  static std::unique_ptr<TFormDesigner> Open(const std::string& FileName);

  TComponent* Root() const { return FRoot.get(); }
  const std::string& FileName() const { return FFileName; }

  // Editors call it after every change of the form.
  void Modified() { FModified = true; }
  bool IsModified() const { return FModified; }
  // Writes the form file (whole, or not at all) and clears the flag.
  void Save();

  // The root or one of its components by name (without regard to case);
  // nullptr when there is none.
  TComponent* FindComponent(const std::string& Name) const;

  const std::vector<TComponent*>& Selection() const { return FSelection; }
  // Selects Component alone; nullptr clears the selection.
  void Select(TComponent* Component);
  void AddSelection(TComponent* Component);

  // The editors of the published properties every selected component has,
  // in the first one's class order; with several selected, only editors
  // with paMultiSelect.
  std::vector<std::unique_ptr<TPropertyEditor>> GetPropertyEditors();
  // The editor of one property of the selection; raises EPropertyError
  // "Property <Name> does not exist" when a selected component lacks it.
  std::unique_ptr<TPropertyEditor> GetPropertyEditor(const std::string& PropertyName);
  std::unique_ptr<TComponentEditor> GetComponentEditor(TComponent* Component);

 private:
  std::vector<TPersistent*> SelectedObjects() const;

  std::unique_ptr<TComponent> FRoot;    // the designed form or data module
  std::string FFileName;                // where Save writes
  std::vector<TComponent*> FSelection;  // components of FRoot (or FRoot), not owned
  bool FModified = false;               // changed since read or saved
};

}  // namespace vcl
