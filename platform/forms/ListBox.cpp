/*
 * A single-selection list whose index stays -1 or inside the items. Arrows, Home and End move the
 * selection, and Click runs once for each actual change.
 */
#include "forms/ListBox.h"

#include <algorithm>

namespace vcl {

TListBox::TListBox(TComponent* AOwner) : TWinControl(AOwner) {
  SetTabStop(true);
  SetBounds(0, 0, 121, 97);
}

TListBox::~TListBox() = default;

// Items can shrink after a selection was made, so a stale index reads as -1 here.
int32_t TListBox::ItemIndex() const { return FItemIndex < FItems->Count() ? FItemIndex : -1; }

void TListBox::SetItemIndex(int32_t Value) { FItemIndex = Value >= 0 && Value < FItems->Count() ? Value : -1; }

int32_t TListBox::TopIndex(int32_t Rows) const {
  // Example: Rows 5 and selection 7 give top 3, showing items 3 to 7.
  if (Rows <= 0 || ItemIndex() < Rows) return 0;
  return ItemIndex() - Rows + 1;
}

void TListBox::KeyDown(uint16_t& Key, TShiftState Shift) {
  TWinControl::KeyDown(Key, Shift);
  const int32_t Last = FItems->Count() - 1;
  int32_t Next = ItemIndex();
  switch (Key) {
    case vkUp: Next = std::max(Next - 1, 0); break;
    case vkDown: Next = std::min(Next + 1, Last); break;
    case vkHome: Next = 0; break;
    case vkEnd: Next = Last; break;
    default: return;
  }
  // The key counts as handled even when the selection cannot move, e.g. Down on the last item.
  Key = 0;
  // On an empty list Last is -1 and Up from -1 gives 0; this return keeps such an index from being
  // stored.
  if (Last < 0 || Next == ItemIndex()) return;
  FItemIndex = Next;
  Click();
}

}  // namespace vcl
