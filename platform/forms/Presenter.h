// TFormPresenter: what shows forms to someone. The model (forms, controls,
// dialogs) decides everything a key or a click does; a presenter only draws
// it, turns input into DispatchKey/DispatchChar/Click calls and runs the
// modal loop. One presenter serves the process at a time.
#pragma once

#include <optional>
#include <string>

namespace vcl {

class TForm;
class TOpenDialog;

class TFormPresenter {
 public:
  virtual ~TFormPresenter() = default;
  // Runs until Form.ModalDone() answers true. Form is showing and has its
  // focus set when this is called.
  virtual void RunModal(TForm& Form) = 0;
  // The file the user chose (it passed Dialog.CheckFileName), or nothing
  // when the dialog was cancelled.
  virtual std::optional<std::string> ExecuteOpenDialog(TOpenDialog& Dialog) = 0;
};

// The installed presenter, or nullptr.
TFormPresenter* Presenter();
// Installs Value (nullptr: none) and answers the one it replaces.
TFormPresenter* SetPresenter(TFormPresenter* Value);

}  // namespace vcl
