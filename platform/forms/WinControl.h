// TWinControl: a control that can hold the focus and contain other controls.
// Its children form a tab order; focus moves through the focusable
// descendants of a container in that order.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "forms/Control.h"
#include "forms/Types.h"

namespace vcl {

class TWinControl : public TControl {
 public:
  explicit TWinControl(TComponent* AOwner);
  // Children are detached here, and freed by their owner.
  ~TWinControl() override;
  std::string ClassName() const override { return "TWinControl"; }

  int32_t ControlCount() const { return static_cast<int32_t>(FControls.size()); }
  // Raises EListError "List index out of bounds (<Index>)".
  TControl* Controls(int32_t Index) const;

  // Position among the parent's focusable children; -1 without parent.
  // Setting it moves the control there (past the end means last).
  int32_t TabOrder() const;
  void SetTabOrder(int32_t Value);
  bool TabStop() const { return FTabStop; }
  void SetTabStop(bool Value) { FTabStop = Value; }

  // On a form that is showing, visible and enabled up the chain.
  virtual bool CanFocus() const;
  bool Focused() const;
  // Raises EInvalidOperation "Cannot focus a disabled or invisible window".
  void SetFocus();

  // Every windowed descendant in tab order, depth first.
  void GetTabOrderList(std::vector<TWinControl*>& List) const;
  // The descendant after (or before) CurControl in tab order that can take
  // the focus, wrapping round; nullptr when there is none but CurControl.
  TWinControl* FindNextControl(TWinControl* CurControl, bool GoForward, bool CheckTabStop,
                               bool CheckParent) const;
  // Moves the focus to FindNextControl's answer, if any.
  void SelectNext(TWinControl* CurControl, bool GoForward, bool CheckTabStop);

  // Key handling: OnKeyDown first, then the control's own use of the key.
  // A handler that uses a key sets it to 0 so nobody else acts on it.
  virtual void KeyDown(uint16_t& Key, TShiftState Shift);
  virtual void KeyPress(char& Key);

  void SetBounds(int32_t ALeft, int32_t ATop, int32_t AWidth, int32_t AHeight) override;

  TNotifyEvent OnEnter;
  TNotifyEvent OnExit;
  TKeyEvent OnKeyDown;
  TKeyPressEvent OnKeyPress;

 protected:
  friend class TControl;
  friend class TForm;
  void InsertControl(TControl* Control);
  void RemoveControl(TControl* Control);
  // Places the aligned children: top and bottom first, then left and right,
  // then client, each in the order they were added.
  virtual void AlignControls();
  virtual void DoEnter();
  virtual void DoExit();

 private:
  std::vector<TControl*> FControls;    // children in insertion order, not owned
  std::vector<TWinControl*> FTabList;  // windowed children in tab order
  bool FTabStop = false;
  bool FAligning = false;              // AlignControls is moving children
};

}  // namespace vcl
