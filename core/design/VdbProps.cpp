/*
 * Implements the three string-property editors. The two file editors share ChooseFile, which runs
 * an open-file dialog starting at the current value. They differ in their filter and in storing
 * either the full path or only the file name. The folder editor uses TVantorPathDialog instead.
 * Each stores a value only when its dialog is accepted.
 */
#include "core/design/VdbProps.h"

#include <optional>

#include "core/design/VdbDirEd.h"
#include "forms/OpenDialog.h"
#include "rtl/Application.h"
#include "rtl/FileUtils.h"

namespace vdb {

namespace {

// The file chosen in an open-file dialog that starts at Current; nothing
// when the dialog was cancelled.
std::optional<std::string> ChooseFile(const std::string& Current, const std::string& Filter) {
  vcl::TOpenDialog Dialog(vcl::Application);
  Dialog.SetFileName(Current);
  Dialog.SetFilter(Filter);
  // The chosen file and its folder must exist, and the process's current directory is left
  // unchanged.
  Dialog.SetOptions({vcl::ofFileMustExist, vcl::ofPathMustExist, vcl::ofNoChangeDir});
  if (!Dialog.Execute()) return std::nullopt;
  return Dialog.FileName();
}

}  // namespace

void TVantorDBFileProperty::Edit() {
  if (auto File = ChooseFile(GetValue(), "Databases (*.db)|*.db|All Files (*.*)|*.*")) SetValue(*File);
}

void TVantorLibFileProperty::Edit() {
  if (auto File = ChooseFile(GetValue(), "Library Files (*.dll)|*.dll|All Files (*.*)|*.*"))
    SetValue(vcl::ExtractFileName(*File));
}

void TVantorPathProperty::Edit() {
  TVantorPathDialog Dialog(nullptr);
  Dialog.SetPath(GetValue());
  if (Dialog.ShowModal() == vcl::mrOk) SetValue(Dialog.Path());
}

}  // namespace vdb
