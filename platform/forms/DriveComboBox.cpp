/*
 * Offers the single item "/" as the only drive; SetDrive accepts only '/' and changes nothing.
 */
#include "forms/DriveComboBox.h"

namespace vcl {

TDriveComboBox::TDriveComboBox(TComponent* AOwner) : TComboBox(AOwner) {
  Items()->Add("/");
  SetItemIndex(0);
}

void TDriveComboBox::SetDrive(char Value) {
  if (Value != '/') throw EInvalidOperation(std::string("Drive not found: ") + Value);
}

}  // namespace vcl
