/*
 * Assign copies name, size, color and style from another TFont and passes any other source to the
 * base class.
 */
#include "forms/Font.h"

namespace vcl {

void TFont::Assign(TPersistent* Source) {
  if (auto* Other = dynamic_cast<TFont*>(Source)) {
    FName = Other->FName;
    FSize = Other->FSize;
    FColor = Other->FColor;
    FStyle = Other->FStyle;
    return;
  }
  TPersistent::Assign(Source);
}

}  // namespace vcl
