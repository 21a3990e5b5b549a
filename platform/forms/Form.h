// TForm: a top-level window. It owns the focus of its controls, closes with
// a modal result, and turns Tab, Enter, Esc and accelerators into focus
// moves and button clicks. Drawing and the modal loop belong to the
// presenter installed for the process (Presenter.h).
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "forms/Font.h"
#include "forms/Types.h"
#include "forms/WinControl.h"

namespace vcl {

class TButton;

class TForm : public TWinControl {
 public:
  // The frame around the client area: a caption bar and borders.
  static constexpr int32_t kFrameWidth = 6;
  static constexpr int32_t kFrameHeight = 25;

  // Created hidden; enters Application's list of forms. A descendant builds
  // its controls in its constructor and then calls DoCreate.
  explicit TForm(TComponent* AOwner);
  ~TForm() override;
  std::string ClassName() const override { return "TForm"; }

  TFormBorderStyle BorderStyle() const { return FBorderStyle; }
  void SetBorderStyle(TFormBorderStyle Value) { FBorderStyle = Value; }
  TPosition Position() const { return FPosition; }
  void SetPosition(TPosition Value) { FPosition = Value; }
  TFormStyle FormStyle() const { return FFormStyle; }
  void SetFormStyle(TFormStyle Value) { FFormStyle = Value; }
  TFont* Font() const { return FFont.get(); }

  int32_t ClientWidth() const override;
  int32_t ClientHeight() const override;
  void SetClientWidth(int32_t Value) { SetWidth(Value + kFrameWidth); }
  void SetClientHeight(int32_t Value) { SetHeight(Value + kFrameHeight); }

  bool CanFocus() const override { return Showing() && Enabled(); }

  // The control with the focus; nullptr when none has it. Setting it on a
  // showing form raises EInvalidOperation "Cannot focus a disabled or
  // invisible window" for a control that cannot take the focus. OnExit of
  // the old and OnEnter of the new control run.
  TWinControl* ActiveControl() const { return FActiveControl; }
  void SetActiveControl(TWinControl* Control);

  TModalResult ModalResult() const { return FModalResult; }
  void SetModalResult(TModalResult Value) { FModalResult = Value; }

  // Shows the form, runs the presenter's modal loop until a modal result
  // closes it, hides it and answers the result. Raises EInvalidOperation
  // "Cannot make a visible window modal" for a showing form and "No
  // presenter to show the form" when none is installed.
  TModalResult ShowModal();

  // For presenters: after a key or click, answers true when the modal
  // result closes the form (OnCloseQuery and OnClose agreed); a refused
  // close resets the modal result.
  bool ModalDone();

  // For presenters: a key or a typed character reaches the focused control
  // first; Tab, Shift+Tab, Enter, Esc and Alt+letter are the form's when the
  // control leaves them.
  void DispatchKey(uint16_t Key, TShiftState Shift = {});
  void DispatchChar(char Key);

  // The visible, enabled button marked Default (Cancel), or nullptr.
  TButton* DefaultButton() const;
  TButton* CancelButton() const;

  TNotifyEvent OnCreate;
  TNotifyEvent OnShow;
  TNotifyEvent OnHide;
  TCloseEvent OnClose;
  TCloseQueryEvent OnCloseQuery;

 protected:
  void DoCreate();
  virtual void DoShow();
  virtual void DoHide();
  // Alt+Key: a label's accelerator focuses its FocusControl; a button's
  // clicks it. Answers whether one was found.
  bool DialogChar(char Key);
  void Notification(TComponent* AComponent, TOperation Operation) override;
  void VisibleChanged() override;

 private:
  friend class TControl;
  friend class TWinControl;
  // Focus moved away from a control that can no longer hold it.
  void ControlFocusLost(TControl* Control);

  TFormBorderStyle FBorderStyle = bsSizeable;
  TPosition FPosition = poDefaultPosOnly;
  TFormStyle FFormStyle = fsNormal;
  std::unique_ptr<TFont> FFont = std::make_unique<TFont>();
  TWinControl* FActiveControl = nullptr;  // a descendant, not owned
  TModalResult FModalResult = mrNone;
};

// Registers TForm for form files (the root of a designed form); idempotent.
// Runs at start-up as well.
void RegisterFormClass();

}  // namespace vcl
