/*
 * Implements parenting, placement, visibility and enabled state for controls. Changes to size,
 * alignment, visibility or enabled state call the parent's AlignControls when the control is
 * aligned. Visibility and enabled changes also let the form move the focus away. Showing and
 * EnabledInChain walk the parent chain upward.
 */
#include "forms/Control.h"

#include <algorithm>

#include "forms/Form.h"
#include "forms/WinControl.h"

namespace vcl {

TControl::TControl(TComponent* AOwner) : TComponent(AOwner) {}

TControl::~TControl() {
  if (FParent) FParent->RemoveControl(this);
}

void TControl::SetParent(TWinControl* AParent) {
  if (AParent == FParent) return;
  // The walk goes up from the new parent; meeting this control means the move would make a cycle.
  for (const TControl* C = AParent; C; C = C->Parent())
    if (C == this) throw EInvalidOperation("A control cannot have itself or a child as its parent");
  // The old container's RemoveControl runs before InsertControl on the new one; FParent itself is
  // not assigned here.
  if (FParent) FParent->RemoveControl(this);
  if (AParent) AParent->InsertControl(this);
}

void TControl::SetBounds(int32_t ALeft, int32_t ATop, int32_t AWidth, int32_t AHeight) {
  AWidth = std::max(AWidth, 0);
  AHeight = std::max(AHeight, 0);
  if (ALeft == FLeft && ATop == FTop && AWidth == FWidth && AHeight == FHeight) return;
  // Only a change of size triggers AlignControls; a move alone does not.
  const bool Resized = AWidth != FWidth || AHeight != FHeight;
  FLeft = ALeft;
  FTop = ATop;
  FWidth = AWidth;
  FHeight = AHeight;
  if (Resized && FAlign != alNone && FParent) FParent->AlignControls();
}

void TControl::SetVisible(bool Value) {
  if (FVisible == Value) return;
  FVisible = Value;
  VisibleChanged();
}

void TControl::SetEnabled(bool Value) {
  if (FEnabled == Value) return;
  FEnabled = Value;
  // Enabled changes share VisibleChanged because either change can leave the focused control
  // unable to hold the focus.
  VisibleChanged();
}

void TControl::VisibleChanged() {
  if (FAlign != alNone && FParent) FParent->AlignControls();
  if (TForm* Form = GetParentForm(this)) Form->ControlFocusLost(this);
}

bool TControl::Showing() const {
  for (const TControl* C = this; C; C = C->Parent()) {
    if (!C->Visible()) return false;
    // The walk stops at the first form, so a control with no form above it is never showing.
    if (dynamic_cast<const TForm*>(C)) return true;
  }
  return false;
}

bool TControl::EnabledInChain() const {
  for (const TControl* C = this; C; C = C->Parent())
    if (!C->Enabled()) return false;
  return true;
}

void TControl::SetAlign(TAlign Value) {
  if (FAlign == Value) return;
  FAlign = Value;
  if (FParent) FParent->AlignControls();
}

void TControl::SetCaption(const std::string& Value) {
  if (FCaption == Value) return;
  FCaption = Value;
  CaptionChanged();
}

void TControl::Click() {
  if (OnClick) OnClick(this);
}

TForm* GetParentForm(const TControl* Control) {
  for (const TControl* C = Control; C; C = C->Parent())
    if (auto* Form = dynamic_cast<const TForm*>(C)) return const_cast<TForm*>(Form);
  return nullptr;
}

}  // namespace vcl
