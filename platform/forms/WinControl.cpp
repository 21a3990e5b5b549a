/*
 * Keeps a windowed control's children in two lists: FControls in insertion order, used for
 * painting and alignment, and FTabList, which holds only the windowed children in tab order.
 * InsertControl and RemoveControl keep both lists and the child's FParent in step, and re-run
 * AlignControls for aligned children. Focus navigation flattens the tab lists depth first through
 * GetTabOrderList and scans the result circularly. The focus itself is the parent form's active
 * control.
 */
#include "forms/WinControl.h"

#include <algorithm>

#include "forms/Form.h"
#include "rtl/SysUtils.h"

namespace vcl {

TWinControl::TWinControl(TComponent* AOwner) : TControl(AOwner) {}

TWinControl::~TWinControl() {
  // A child outliving its container must not point back at it.
  while (!FControls.empty()) FControls.back()->SetParent(nullptr);
}

TControl* TWinControl::Controls(int32_t Index) const {
  if (Index < 0 || Index >= ControlCount()) throw EListError("List index out of bounds (" + std::to_string(Index) + ")");
  return FControls[static_cast<size_t>(Index)];
}

void TWinControl::InsertControl(TControl* Control) {
  FControls.push_back(Control);
  Control->FParent = this;
  // Only windowed children join the tab order, and they join at the end.
  if (auto* Win = dynamic_cast<TWinControl*>(Control)) FTabList.push_back(Win);
  if (Control->Align() != alNone) AlignControls();
}

void TWinControl::RemoveControl(TControl* Control) {
  // Walks up from the form's active control through its parents. The focus is cleared if Control
  // is the active control or one of its ancestors.
  if (TForm* Form = GetParentForm(this)) {
    // The focus may sit on the control or inside it.
    for (TControl* C = Form->ActiveControl(); C; C = C->Parent())
      if (C == Control) {
        Form->FActiveControl = nullptr;
        break;
      }
  }
  FControls.erase(std::remove(FControls.begin(), FControls.end(), Control), FControls.end());
  FTabList.erase(std::remove(FTabList.begin(), FTabList.end(), Control), FTabList.end());
  Control->FParent = nullptr;
  if (Control->Align() != alNone) AlignControls();
}

int32_t TWinControl::TabOrder() const {
  if (!Parent()) return -1;
  const auto& List = Parent()->FTabList;
  // A control that is missing from its parent's tab list gets the list size.
  return static_cast<int32_t>(std::find(List.begin(), List.end(), this) - List.begin());
}

void TWinControl::SetTabOrder(int32_t Value) {
  if (!Parent()) return;
  auto& List = Parent()->FTabList;
  List.erase(std::find(List.begin(), List.end(), this));
  // A negative value, or one past the end, places the control last. With 3 others and Value 7, At
  // is 3.
  const size_t At = Value < 0 ? List.size() : std::min(static_cast<size_t>(Value), List.size());
  List.insert(List.begin() + static_cast<std::ptrdiff_t>(At), this);
}

bool TWinControl::CanFocus() const {
  const TForm* Form = GetParentForm(this);
  return Form != nullptr && Showing() && EnabledInChain();
}

bool TWinControl::Focused() const {
  const TForm* Form = GetParentForm(this);
  return Form != nullptr && Form->ActiveControl() == this;
}

void TWinControl::SetFocus() {
  TForm* Form = GetParentForm(this);
  if (Form == nullptr || !CanFocus()) throw EInvalidOperation("Cannot focus a disabled or invisible window");
  Form->SetActiveControl(this);
}

void TWinControl::GetTabOrderList(std::vector<TWinControl*>& List) const {
  for (TWinControl* Child : FTabList) {
    List.push_back(Child);
    Child->GetTabOrderList(List);
  }
}

TWinControl* TWinControl::FindNextControl(TWinControl* CurControl, bool GoForward, bool CheckTabStop,
                                          bool CheckParent) const {
  std::vector<TWinControl*> List;
  GetTabOrderList(List);
  if (List.empty()) return nullptr;
  const auto Count = static_cast<std::ptrdiff_t>(List.size());
  std::ptrdiff_t Start = std::find(List.begin(), List.end(), CurControl) - List.begin();
  // For an unknown CurControl, Start is set so the first step lands on index 0 going forward
  // ((Count-1+1) % Count) or on the last index going backward.
  if (Start == Count) Start = GoForward ? Count - 1 : 0;  // not in the list: from the start (end)
  std::ptrdiff_t I = Start;
  do {
    // Wraps around the list. The scan stops after one full circle or on meeting CurControl again.
    I = GoForward ? (I + 1) % Count : (I + Count - 1) % Count;
    TWinControl* Next = List[static_cast<size_t>(I)];
    if (Next == CurControl) break;
    // CheckParent limits the answer to direct children of this control.
    if ((!CheckTabStop || Next->TabStop()) && (!CheckParent || Next->Parent() == this) && Next->CanFocus())
      return Next;
  } while (I != Start);
  return nullptr;
}

void TWinControl::SelectNext(TWinControl* CurControl, bool GoForward, bool CheckTabStop) {
  if (TWinControl* Next = FindNextControl(CurControl, GoForward, CheckTabStop, false)) Next->SetFocus();
}

void TWinControl::KeyDown(uint16_t& Key, TShiftState Shift) {
  if (OnKeyDown && Key != 0) OnKeyDown(this, Key, Shift);
}

void TWinControl::KeyPress(char& Key) {
  if (OnKeyPress && Key != 0) OnKeyPress(this, Key);
}

void TWinControl::SetBounds(int32_t ALeft, int32_t ATop, int32_t AWidth, int32_t AHeight) {
  // The size is compared before the base SetBounds changes it, so moving the control without
  // resizing it does not re-align its children.
  const bool Resized = AWidth != Width() || AHeight != Height();
  TControl::SetBounds(ALeft, ATop, AWidth, AHeight);
  if (Resized) AlignControls();
}

void TWinControl::AlignControls() {
  // FAligning prevents re-entering while children are being moved; the catch resets it if a
  // SetBounds throws.
  if (FAligning) return;
  FAligning = true;
  try {
    // The free rectangle shrinks as each pass docks controls. With a 200x100 client area and a
    // 20-high top control, Top becomes 20 and an alClient control gets (0, 20, 200, 80).
    int32_t Left = 0, Top = 0, Right = ClientWidth(), Bottom = ClientHeight();
    for (TAlign Pass : {alTop, alBottom, alLeft, alRight, alClient}) {
      for (TControl* C : FControls) {
        if (C->Align() != Pass || !C->Visible()) continue;
        switch (Pass) {
          case alTop: C->SetBounds(Left, Top, Right - Left, C->Height()); Top += C->Height(); break;
          case alBottom: Bottom -= C->Height(); C->SetBounds(Left, Bottom, Right - Left, C->Height()); break;
          case alLeft: C->SetBounds(Left, Top, C->Width(), Bottom - Top); Left += C->Width(); break;
          case alRight: Right -= C->Width(); C->SetBounds(Right, Top, C->Width(), Bottom - Top); break;
          default: C->SetBounds(Left, Top, Right - Left, Bottom - Top); break;
        }
      }
    }
  } catch (...) {
    FAligning = false;
    throw;
  }
  FAligning = false;
}

void TWinControl::DoEnter() {
  if (OnEnter) OnEnter(this);
}

void TWinControl::DoExit() {
  if (OnExit) OnExit(this);
}

}  // namespace vcl
