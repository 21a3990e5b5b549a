// THeadlessPresenter: shows forms to a program instead of a person. Each
// modal form runs the next queued script, which sets text, picks items,
// presses keys and clicks as a user would, and reads positions, visibility
// and focus; the script must leave the form closed by a modal result.
#pragma once

#include <cstdint>
#include <deque>
#include <functional>
#include <optional>
#include <string>

#include "forms/Presenter.h"
#include "forms/Types.h"

namespace vcl {

class THeadlessPresenter : public TFormPresenter {
 public:
  using TModalScript = std::function<void(TForm& Form)>;
  using TOpenScript = std::function<std::optional<std::string>(TOpenDialog& Dialog)>;

  // Installs itself; the presenter it replaced comes back on destruction.
  THeadlessPresenter();
  ~THeadlessPresenter() override;
  THeadlessPresenter(const THeadlessPresenter&) = delete;
  THeadlessPresenter& operator=(const THeadlessPresenter&) = delete;

  // Scripts for the coming modal forms and file dialogs, in order.
  void OnModal(TModalScript Script) { FModalScripts.push_back(std::move(Script)); }
  void OnOpenDialog(TOpenScript Script) { FOpenScripts.push_back(std::move(Script)); }
  int32_t ModalCount() const { return FModalCount; }
  size_t PendingScripts() const { return FModalScripts.size() + FOpenScripts.size(); }

  // Raises EInvalidOperation when no script waits ("No script for the form
  // <Name>") or the script left the form open ("The form <Name> is still
  // open").
  void RunModal(TForm& Form) override;
  // Raises EInvalidOperation when no script waits, or the script chose a
  // name the dialog refuses (with the dialog's reason).
  std::optional<std::string> ExecuteOpenDialog(TOpenDialog& Dialog) override;

  // What a user does, for scripts: typing sends each character to the
  // focused control.
  static void Type(TForm& Form, const std::string& Text);
  static void Press(TForm& Form, uint16_t Key, TShiftState Shift = {});

 private:
  TFormPresenter* FPrevious;
  std::deque<TModalScript> FModalScripts;
  std::deque<TOpenScript> FOpenScripts;
  int32_t FModalCount = 0;
};

}  // namespace vcl
