// TComboBox: a choice among Items. As a drop-down list (the default here)
// the text is always the selected item's; the list drops down with F4 or
// Alt+Down, the arrows move the choice, Enter takes it and Esc drops it.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "forms/Types.h"
#include "forms/WinControl.h"
#include "rtl/Classes.h"

namespace vcl {

enum TComboBoxStyle : uint8_t { csDropDown, csSimple, csDropDownList, csOwnerDrawFixed, csOwnerDrawVariable };

class TComboBox : public TWinControl {
 public:
  explicit TComboBox(TComponent* AOwner);
  ~TComboBox() override;
  std::string ClassName() const override { return "TComboBox"; }

  TComboBoxStyle Style() const { return FStyle; }
  void SetStyle(TComboBoxStyle Value) { FStyle = Value; }
  TStrings* Items() const { return FItems.get(); }
  // -1 for none. An index outside the items selects none, as the control
  // does; OnChange runs for the user's choices only.
  int32_t ItemIndex() const;
  void SetItemIndex(int32_t Value);
  // The selected item's text (a drop-down list), or the typed text.
  std::string Text() const;
  void SetText(const std::string& Value);

  bool DroppedDown() const { return FDroppedDown; }
  void SetDroppedDown(bool Value);
  // The item highlighted in the dropped-down list.
  int32_t DropIndex() const { return FDropIndex; }

  void KeyDown(uint16_t& Key, TShiftState Shift) override;
  // A letter selects the next item starting with it.
  void KeyPress(char& Key) override;

  TNotifyEvent OnChange;
  TNotifyEvent OnDropDown;

 protected:
  void DoExit() override;

 private:
  void Select(int32_t Index);  // the user's choice: OnChange when it differs

  TComboBoxStyle FStyle = csDropDownList;
  std::unique_ptr<TStringList> FItems = std::make_unique<TStringList>();
  int32_t FItemIndex = -1;
  std::string FText;  // typed text of an editable style
  bool FDroppedDown = false;
  int32_t FDropIndex = -1;
};

}  // namespace vcl
