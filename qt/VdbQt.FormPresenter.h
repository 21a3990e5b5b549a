// TVdbFormPresenter: shows the components' dialogs (the login dialog and
// its file dialog) as Qt dialogs. A form's visible labelled edits and
// combo boxes become the rows of a QDialog, its buttons with a modal
// result the dialog's buttons; what the user typed goes back into the
// form's controls before the form decides, through its own buttons,
// whether it closes. Install it with vcl::SetPresenter while a
// QApplication runs.
#pragma once

#include <optional>
#include <string>

#include "forms/Presenter.h"

namespace vdbqt {

class TVdbFormPresenter : public vcl::TFormPresenter {
 public:
  void RunModal(vcl::TForm& Form) override;
  std::optional<std::string> ExecuteOpenDialog(vcl::TOpenDialog& Dialog) override;
};

}  // namespace vdbqt
