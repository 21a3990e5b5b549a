/*
 * Runs modal forms on a terminal that exists only while at least one modal form is up. Nested
 * RunModal calls push onto FForms, and each loop iteration repaints the whole stack outermost
 * first, so inner forms draw over outer ones. Construction installs this presenter and destruction
 * restores the previous one.
 */
#include "forms/TerminalPresenter.h"

#include "forms/Form.h"
#include "forms/OpenDialog.h"
#include "forms/OpenDialogForm.h"
#include "forms/Terminal.h"
#include "forms/TerminalPainter.h"

namespace vcl {

TTerminalPresenter::TTerminalPresenter() : FPrevious(SetPresenter(this)) {}

TTerminalPresenter::~TTerminalPresenter() { SetPresenter(FPrevious); }

void TTerminalPresenter::PaintAll() {
  FTerminal->Clear();
  TTerminalPainter Painter(*FTerminal);
  for (TForm* F : FForms) Painter.Paint(*F);
  FTerminal->Refresh();
}

void TTerminalPresenter::RunModal(TForm& Form) {
  // Only the outermost call creates the terminal.
  const bool Outermost = FForms.empty();
  if (Outermost) FTerminal = std::make_unique<TTerminal>();
  FForms.push_back(&Form);
  // The terminal goes back to the shell however the form ends.
  struct TLeave {
    TTerminalPresenter& P;
    bool Outermost;
    ~TLeave() {
      P.FForms.pop_back();
      if (Outermost) P.FTerminal.reset();
    }
  } Leave{*this, Outermost};
  for (;;) {
    PaintAll();
    const TTermKey K = FTerminal->ReadKey();
    // A resize only needs a repaint.
    if (K.Resized) continue;
    // A key code takes precedence over a character from the same read.
    if (K.Key != 0)
      Form.DispatchKey(K.Key, K.Shift);
    else if (K.Char != 0)
      Form.DispatchChar(K.Char);
    if (Form.ModalDone()) return;
  }
}

std::optional<std::string> TTerminalPresenter::ExecuteOpenDialog(TOpenDialog& Dialog) {
  TOpenDialogForm Form(Dialog);
  if (Form.ShowModal() != mrOk) return std::nullopt;
  return Form.ChosenName();
}

}  // namespace vcl
