// Controls made in code: created with an owner that frees them, put into a
// container and placed there, in one call.
#pragma once

#include <cstdint>

#include "forms/WinControl.h"

namespace vcl {

template <class T>
T* PlaceControl(TComponent* Owner, TWinControl* Parent, int32_t Left, int32_t Top, int32_t Width, int32_t Height) {
  T* Control = new T(Owner);
  Control->SetParent(Parent);
  Control->SetBounds(Left, Top, Width, Height);
  return Control;
}

}  // namespace vcl
