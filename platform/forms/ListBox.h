// TListBox: a list of Items with one selected; the arrows move the
// selection and OnClick runs for each move.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "forms/Types.h"
#include "forms/WinControl.h"
#include "rtl/Classes.h"

namespace vcl {

class TListBox : public TWinControl {
 public:
  explicit TListBox(TComponent* AOwner);
  ~TListBox() override;
  std::string ClassName() const override { return "TListBox"; }

  TStrings* Items() const { return FItems.get(); }
  // -1 for none; an index outside the items selects none.
  int32_t ItemIndex() const;
  void SetItemIndex(int32_t Value);
  // The first item shown, kept so that the selection is in view of Rows rows.
  int32_t TopIndex(int32_t Rows) const;

  void KeyDown(uint16_t& Key, TShiftState Shift) override;

 private:
  std::unique_ptr<TStringList> FItems = std::make_unique<TStringList>();
  int32_t FItemIndex = -1;
};

}  // namespace vcl
