/*
 * Answers the presenter's calls from queued scripts instead of a person. RunModal and
 * ExecuteOpenDialog each take the oldest script of their own queue, run it and check what it left.
 * The constructor installs the object and keeps the presenter it replaced, and the destructor puts
 * that one back, so nested instances restore in reverse order.
 */
#include "forms/HeadlessPresenter.h"

#include "forms/Form.h"
#include "forms/OpenDialog.h"

namespace vcl {

// FPrevious comes from the same exchange that installs this object, so the old presenter is read
// and replaced in one step.
THeadlessPresenter::THeadlessPresenter() : FPrevious(SetPresenter(this)) {}

THeadlessPresenter::~THeadlessPresenter() { SetPresenter(FPrevious); }

void THeadlessPresenter::RunModal(TForm& Form) {
  // Counted before the checks, so a modal run that then fails still counts.
  ++FModalCount;
  if (FModalScripts.empty()) throw EInvalidOperation("No script for the form " + Form.Name());
  // The script is moved out and popped before it runs, so a modal form opened inside it takes the
  // next script rather than this one again.
  TModalScript Script = std::move(FModalScripts.front());
  FModalScripts.pop_front();
  Script(Form);
  if (!Form.ModalDone()) throw EInvalidOperation("The form " + Form.Name() + " is still open");
}

std::optional<std::string> THeadlessPresenter::ExecuteOpenDialog(TOpenDialog& Dialog) {
  if (FOpenScripts.empty()) throw EInvalidOperation("No script for the dialog " + Dialog.Name());
  TOpenScript Script = std::move(FOpenScripts.front());
  FOpenScripts.pop_front();
  // A returned name passes the same check as a user's choice; nullopt stands for a cancelled
  // dialog and is passed on unchecked.
  std::optional<std::string> Chosen = Script(Dialog);
  if (Chosen) {
    const std::string Reason = Dialog.CheckFileName(*Chosen);
    if (!Reason.empty()) throw EInvalidOperation(Reason);
  }
  return Chosen;
}

void THeadlessPresenter::Type(TForm& Form, const std::string& Text) {
  // One DispatchChar per byte, so a multibyte UTF-8 character arrives as several calls.
  for (char C : Text) Form.DispatchChar(C);
}

void THeadlessPresenter::Press(TForm& Form, uint16_t Key, TShiftState Shift) { Form.DispatchKey(Key, Shift); }

}  // namespace vcl
