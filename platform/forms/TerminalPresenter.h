// TTerminalPresenter: shows modal forms on the terminal. The terminal is
// taken over while a modal form is up (forms opened from it draw over it)
// and given back when the outermost one closes.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "forms/Presenter.h"

namespace vcl {

class TForm;
class TTerminal;

class TTerminalPresenter : public TFormPresenter {
 public:
  // Installs itself; the presenter it replaced comes back on destruction.
  TTerminalPresenter();
  ~TTerminalPresenter() override;
  TTerminalPresenter(const TTerminalPresenter&) = delete;
  TTerminalPresenter& operator=(const TTerminalPresenter&) = delete;

  void RunModal(TForm& Form) override;
  // A path entry with file-name completion (TOpenDialogForm).
  std::optional<std::string> ExecuteOpenDialog(TOpenDialog& Dialog) override;

 private:
  void PaintAll();

  TFormPresenter* FPrevious;
  std::unique_ptr<TTerminal> FTerminal;  // while a modal form is up
  std::vector<TForm*> FForms;            // the modal forms, outermost first
};

}  // namespace vcl
