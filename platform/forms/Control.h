// TControl: anything placed on a form. It has a parent container, a position
// and size in pixels relative to its parent's client area, visibility,
// enabled state, alignment and a caption.
#pragma once

#include <cstdint>
#include <string>

#include "forms/Types.h"
#include "rtl/Components.h"
#include "rtl/System.h"

namespace vcl {

class TForm;
class TWinControl;

class TControl : public TComponent {
 public:
  explicit TControl(TComponent* AOwner);
  // Leaves the parent; the owner, not the parent, frees a control.
  ~TControl() override;
  std::string ClassName() const override { return "TControl"; }

  TWinControl* Parent() const { return FParent; }
  // Raises EInvalidOperation when AParent is this control or inside it.
  void SetParent(TWinControl* AParent);

  int32_t Left() const { return FLeft; }
  int32_t Top() const { return FTop; }
  int32_t Width() const { return FWidth; }
  int32_t Height() const { return FHeight; }
  void SetLeft(int32_t Value) { SetBounds(Value, FTop, FWidth, FHeight); }
  void SetTop(int32_t Value) { SetBounds(FLeft, Value, FWidth, FHeight); }
  void SetWidth(int32_t Value) { SetBounds(FLeft, FTop, Value, FHeight); }
  void SetHeight(int32_t Value) { SetBounds(FLeft, FTop, FWidth, Value); }
  // A negative width or height is taken as 0.
  virtual void SetBounds(int32_t ALeft, int32_t ATop, int32_t AWidth, int32_t AHeight);
  // The area children are placed in; the whole control unless a frame takes
  // part of it.
  virtual int32_t ClientWidth() const { return FWidth; }
  virtual int32_t ClientHeight() const { return FHeight; }

  bool Visible() const { return FVisible; }
  void SetVisible(bool Value);
  bool Enabled() const { return FEnabled; }
  void SetEnabled(bool Value);
  // Visible itself and every container up to and including the form.
  bool Showing() const;
  // Enabled itself and every container up to the form.
  bool EnabledInChain() const;
  TAlign Align() const { return FAlign; }
  void SetAlign(TAlign Value);

  // The text shown on the control; "&" marks the accelerator where the
  // control shows one.
  const std::string& Caption() const { return FCaption; }
  void SetCaption(const std::string& Value);

  // Runs OnClick.
  virtual void Click();
  TNotifyEvent OnClick;

 protected:
  // A descendant's state that focus or layout depend on changed.
  virtual void VisibleChanged();
  virtual void CaptionChanged() {}

 private:
  friend class TWinControl;
  TWinControl* FParent = nullptr;  // container, not owner; may be null
  int32_t FLeft = 0;
  int32_t FTop = 0;
  int32_t FWidth = 0;
  int32_t FHeight = 0;
  bool FVisible = true;
  bool FEnabled = true;
  TAlign FAlign = alNone;
  std::string FCaption;
};

// The form a control sits on, or nullptr when it is on none.
TForm* GetParentForm(const TControl* Control);

}  // namespace vcl
