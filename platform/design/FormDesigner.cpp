/*
 * Opens a form file by reading its whole text, making the root of the class named on its first
 * "object" line through the class registry, marking it designing, and then loading the text into
 * it. Save writes the root back and clears the modified flag. The selection is an ordered list of
 * components it does not own, with no duplicates. GetPropertyEditors walks the first selected
 * component's design properties, keeps those that every selected component shares by name and
 * kind, and asks the process registry for each editor. GetPropertyEditor rebuilds that list to
 * find a single property.
 */
#include "design/FormDesigner.h"

#include <algorithm>

#include "design/DesignProperties.h"
#include "design/EditorRegistry.h"
#include "rtl/ClassRegistry.h"
#include "rtl/FormFiles.h"
#include "rtl/FormParser.h"
#include "rtl/Streams.h"
#include "rtl/StrUtils.h"

namespace vcl {

namespace {

// The class named in the form text's first line: "object [Name:] TClass".
std::string RootClassName(const std::string& Text) {
  // Only the header is parsed, and P.Error raises when it is malformed.
  TParser P(Text);
  P.Next();
  if (P.Token().Kind != tkIdent || !AnsiSameText(P.Token().Text, "object"))
    P.Error("Expected 'object' but found " + P.Describe());
  P.Next();
  if (P.Token().Kind != tkIdent) P.Error("Expected a class name but found " + P.Describe());
  std::string ClassName = P.Token().Text;
  P.Next();
  // After a ':' the first identifier was the component's name and the class follows. So "object
  // Form1: TMainForm" yields "TMainForm", while "object TMainForm" keeps the first identifier.
  if (P.Token().Kind == tkSymbol && P.Token().Symbol == ':') {
    P.Next();
    if (P.Token().Kind != tkIdent) P.Error("Expected a class name but found " + P.Describe());
    ClassName = P.Token().Text;
  }
  return ClassName;
}

}  // namespace

TFormDesigner::TFormDesigner(std::unique_ptr<TComponent> Root, std::string FileName)
    : FRoot(std::move(Root)), FFileName(std::move(FileName)) {
  // Root must not be null, since it is dereferenced here.
  FRoot->SetDesigning(true);
}

TFormDesigner::~TFormDesigner() = default;

std::unique_ptr<TFormDesigner> TFormDesigner::Open(const std::string& FileName) {
  std::string Text;
  {
    TFileStream File(FileName, fmOpenRead | fmShareDenyWrite);
    // The file is read into Text in one piece, and the stream closes at the end of the block,
    // before any parsing.
    Text.resize(static_cast<size_t>(File.Size()));
    File.ReadBuffer(Text.data(), static_cast<int64_t>(Text.size()));
  }
  // The root is made without an owner. If reading then throws, the unique_ptr frees it and no
  // designer is made.
  std::unique_ptr<TComponent> Root(FindClass(RootClassName(Text)).Create(nullptr));
  Root->SetDesigning(true);
  ReadComponentFromText(Text, Root.get());
  return std::make_unique<TFormDesigner>(std::move(Root), FileName);
}

void TFormDesigner::Save() {
  // FModified is cleared only once the write returns, so a failed save leaves the form marked
  // modified.
  WriteComponentResFile(FFileName, FRoot.get());
  FModified = false;
}

TComponent* TFormDesigner::FindComponent(const std::string& Name) const {
  // The root is matched by its own name first. An empty Name never matches the root.
  if (!Name.empty() && AnsiSameText(FRoot->Name(), Name)) return FRoot.get();
  return FRoot->FindComponent(Name);
}

void TFormDesigner::Select(TComponent* Component) {
  FSelection.clear();
  if (Component != nullptr) FSelection.push_back(Component);
}

void TFormDesigner::AddSelection(TComponent* Component) {
  // Null and components already selected are ignored, so each component appears once, in the order
  // it was first added.
  if (Component != nullptr && std::find(FSelection.begin(), FSelection.end(), Component) == FSelection.end())
    FSelection.push_back(Component);
}

std::vector<TPersistent*> TFormDesigner::SelectedObjects() const {
  return std::vector<TPersistent*>(FSelection.begin(), FSelection.end());
}

std::vector<std::unique_ptr<TPropertyEditor>> TFormDesigner::GetPropertyEditors() {
  std::vector<std::unique_ptr<TPropertyEditor>> Result;
  if (FSelection.empty()) return Result;
  for (const TPropInfo* Prop : DesignProperties(FSelection.front()->ClassName())) {
    // A property counts as shared only when each selected component has one of the same name
    // (ignoring case) and the same kind. If any component lacks it, the property is skipped.
    const bool Common = std::all_of(FSelection.begin(), FSelection.end(), [&](TComponent* C) {
      for (const TPropInfo* Other : DesignProperties(C->ClassName()))
        if (AnsiSameText(Other->Name, Prop->Name) && Other->Kind == Prop->Kind) return true;
      return false;
    });
    if (!Common) continue;
    // The first class's entry serves every selected component: a property
    // of one name and kind comes from their common ancestor.
    auto Editor = Editors().GetPropertyEditor(this, SelectedObjects(), *Prop);
    // An editor is made and then dropped when several components are selected and it lacks
    // paMultiSelect. A single selection keeps every editor.
    if (FSelection.size() > 1 && !Editor->GetAttributes().Contains(paMultiSelect)) continue;
    Result.push_back(std::move(Editor));
  }
  return Result;
}

std::unique_ptr<TPropertyEditor> TFormDesigner::GetPropertyEditor(const std::string& PropertyName) {
  if (FSelection.empty()) throw EPropertyError("No component selected");
  // The name is searched only among the editors GetPropertyEditors returns. So a property that is
  // not shared, or that lacks paMultiSelect under a multiple selection, also reports that it does
  // not exist.
  for (auto& Editor : GetPropertyEditors())
    if (AnsiSameText(Editor->GetName(), PropertyName)) return std::move(Editor);
  throw EPropertyError("Property " + PropertyName + " does not exist");
}

std::unique_ptr<TComponentEditor> TFormDesigner::GetComponentEditor(TComponent* Component) {
  return Editors().GetComponentEditor(Component, this);
}

}  // namespace vcl
