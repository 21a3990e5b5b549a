/*
 * Holds the combo box's items, selection and drop-down state, and turns keys into selection
 * changes. Select is the single path for user choices and the only place OnChange runs, while
 * SetItemIndex and SetText change the selection silently. While the list is dropped down, keys
 * move only FDropIndex, and Enter or Tab commits it through Select after closing the list.
 */
#include "forms/ComboBox.h"

#include <cctype>

namespace vcl {

TComboBox::TComboBox(TComponent* AOwner) : TWinControl(AOwner) {
  SetTabStop(true);
  SetBounds(0, 0, 145, 21);
}

TComboBox::~TComboBox() = default;

// FItemIndex is not adjusted when items are removed, so an index past the current count reads as
// -1. For example, index 3 after the list shrinks to 2 items gives -1.
int32_t TComboBox::ItemIndex() const { return FItemIndex < FItems->Count() ? FItemIndex : -1; }

void TComboBox::SetItemIndex(int32_t Value) { FItemIndex = Value >= 0 && Value < FItems->Count() ? Value : -1; }

std::string TComboBox::Text() const {
  if (FStyle == csDropDownList) return ItemIndex() < 0 ? std::string() : FItems->Strings(ItemIndex());
  return FText;
}

void TComboBox::SetText(const std::string& Value) {
  const int32_t Index = FItems->IndexOf(Value);
  if (FStyle == csDropDownList) {
    // A list shows only its items: a text that is none selects none.
    SetItemIndex(Index);
    return;
  }
  FText = Value;
  FItemIndex = Index;
}

void TComboBox::SetDroppedDown(bool Value) {
  if (Value == FDroppedDown) return;
  FDroppedDown = Value;
  if (!Value) return;
  // Opening the list highlights the current choice, or the first item when none is chosen; with no
  // items the highlight stays -1.
  FDropIndex = ItemIndex() < 0 && FItems->Count() > 0 ? 0 : ItemIndex();
  if (OnDropDown) OnDropDown(this);
}

void TComboBox::Select(int32_t Index) {
  // Refusing the current index keeps OnChange quiet when Up is pressed on item 0, since max(0-1,0)
  // selects 0 again.
  if (Index < 0 || Index >= FItems->Count() || Index == ItemIndex()) return;
  FItemIndex = Index;
  FText = FItems->Strings(Index);
  if (OnChange) OnChange(this);
}

void TComboBox::KeyDown(uint16_t& Key, TShiftState Shift) {
  TWinControl::KeyDown(Key, Shift);
  const int32_t Last = FItems->Count() - 1;
  if (FDroppedDown) {
    switch (Key) {
      case vkUp: FDropIndex = std::max(FDropIndex - 1, 0); break;
      case vkDown: FDropIndex = std::min(FDropIndex + 1, Last); break;
      case vkHome: FDropIndex = Last < 0 ? -1 : 0; break;
      case vkEnd: FDropIndex = Last; break;
      case vkReturn:
      case vkTab:
        SetDroppedDown(false);
        Select(FDropIndex);
        // Key stays nonzero so the form still moves the focus on Tab.
        if (Key == vkTab) return;  // still moves the focus
        break;
      case vkEscape:
      case vkF4: SetDroppedDown(false); break;
      default: return;
    }
    Key = 0;
    return;
  }
  if (Key == vkF4 || (Key == vkDown && Shift.Contains(ssAlt))) {
    SetDroppedDown(true);
    Key = 0;
    return;
  }
  switch (Key) {
    case vkUp:
    case vkLeft: Select(std::max(ItemIndex() - 1, 0)); break;
    case vkDown:
    case vkRight: Select(ItemIndex() + 1); break;
    case vkHome: Select(0); break;
    case vkEnd: Select(Last); break;
    default: return;
  }
  Key = 0;
}

void TComboBox::KeyPress(char& Key) {
  TWinControl::KeyPress(Key);
  if (Key == 0 || FStyle != csDropDownList || !std::isalnum(static_cast<unsigned char>(Key))) return;
  const int32_t Count = FItems->Count();
  const int32_t From = FDroppedDown ? FDropIndex : ItemIndex();
  for (int32_t Step = 1; Step <= Count; ++Step) {
    // The search starts after From and wraps. With 4 items and From 2 it checks 3, 0, 1 and then
    // 2; From -1 starts at 0.
    const int32_t I = (From + Step + Count) % Count;
    const std::string Item = FItems->Strings(I);
    if (!Item.empty() && std::toupper(static_cast<unsigned char>(Item[0])) == std::toupper(static_cast<unsigned char>(Key))) {
      if (FDroppedDown)
        FDropIndex = I;
      else
        Select(I);
      break;
    }
  }
  // The letter is consumed even when no item matches.
  Key = 0;
}

void TComboBox::DoExit() {
  // Leaving the control closes the list without taking the highlighted item.
  SetDroppedDown(false);
  TWinControl::DoExit();
}

}  // namespace vcl
