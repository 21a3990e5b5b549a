// TDriveComboBox: the drive a folder is chosen on. There is one, the root
// "/"; Drive is its first character.
#pragma once

#include <string>

#include "forms/ComboBox.h"

namespace vcl {

class TDriveComboBox : public TComboBox {
 public:
  explicit TDriveComboBox(TComponent* AOwner);
  std::string ClassName() const override { return "TDriveComboBox"; }

  char Drive() const { return '/'; }
  // Raises EInvalidOperation "Drive not found: <Value>" for any drive but "/".
  void SetDrive(char Value);
};

}  // namespace vcl
