// Values at any byte address of a row or variable buffer (columns follow
// each other without padding).
#pragma once

#include <cstring>

namespace vdb {

template <class T>
T Load(const void* P) {
  T X;
  std::memcpy(&X, P, sizeof X);
  return X;
}

template <class T>
void Store(void* P, T X) {
  std::memcpy(P, &X, sizeof X);
}

}  // namespace vdb
