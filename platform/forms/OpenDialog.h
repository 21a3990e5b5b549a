// TOpenDialog: asks for an existing file. Execute hands the dialog to the
// installed presenter; Filter, FilterIndex and Options say what it accepts.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "rtl/Components.h"
#include "rtl/System.h"

namespace vcl {

enum TOpenOption : uint8_t {
  ofReadOnly,
  ofOverwritePrompt,
  ofHideReadOnly,
  ofNoChangeDir,
  ofShowHelp,
  ofNoValidate,
  ofAllowMultiSelect,
  ofExtensionDifferent,
  ofPathMustExist,
  ofFileMustExist,
  ofCreatePrompt,
  ofShareAware,
  ofNoReadOnlyReturn,
  ofNoTestFileCreate,
  ofNoNetworkButton,
  ofNoLongNames,
  ofOldStyleDialog,
  ofNoDereferenceLinks,
  ofEnableIncludeNotify,
  ofEnableSizing,
  ofDontAddToRecent,
  ofForceShowHidden,
};
using TOpenOptions = Set<TOpenOption>;

// One "Description|Mask" pair of a filter; Masks split at ";".
struct TFilterEntry {
  std::string Description;
  std::vector<std::string> Masks;
};

class TOpenDialog : public TComponent {
 public:
  explicit TOpenDialog(TComponent* AOwner) : TComponent(AOwner) {}
  std::string ClassName() const override { return "TOpenDialog"; }

  const std::string& Filter() const { return FFilter; }
  void SetFilter(const std::string& Value) { FFilter = Value; }
  // 1-based, as the dialog counts.
  int32_t FilterIndex() const { return FFilterIndex; }
  void SetFilterIndex(int32_t Value) { FFilterIndex = Value; }
  const std::string& FileName() const { return FFileName; }
  void SetFileName(const std::string& Value) { FFileName = Value; }
  const std::string& InitialDir() const { return FInitialDir; }
  void SetInitialDir(const std::string& Value) { FInitialDir = Value; }
  const std::string& Title() const { return FTitle; }
  void SetTitle(const std::string& Value) { FTitle = Value; }
  TOpenOptions Options() const { return FOptions; }
  void SetOptions(TOpenOptions Value) { FOptions = Value; }

  // The filter's pairs; a pair without mask is dropped.
  std::vector<TFilterEntry> FilterEntries() const;
  // The masks of the pair FilterIndex picks (the first for an index out of
  // range); {"*"} without a filter.
  std::vector<std::string> ActiveMasks() const;
  // Empty when Name may be chosen, else the reason it may not ("Path not
  // found: <dir>", "File not found: <name>", "Not a file: <name>").
  // A relative Name is taken from InitialDir, or the current directory.
  std::string CheckFileName(const std::string& Name) const;
  // The absolute name a chosen Name stands for.
  std::string ResolveFileName(const std::string& Name) const;

  // True when the user chose a file: FileName is then its absolute name.
  // The current directory never changes, whatever ofNoChangeDir says.
  // Raises EInvalidOperation "No presenter to show the dialog" when none is
  // installed.
  bool Execute();

 private:
  std::string FFilter;
  int32_t FFilterIndex = 1;
  std::string FFileName;
  std::string FInitialDir;
  std::string FTitle;
  TOpenOptions FOptions{ofHideReadOnly, ofEnableSizing};
};

}  // namespace vcl
