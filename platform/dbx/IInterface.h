// The root of every driver interface: a reference count. An object handed
// out through an out parameter carries one reference for the receiver,
// which releases it when done; the object frees itself on the last release.
#pragma once

#include <cstdint>

namespace dbx {

class IInterface {
 public:
  // Both answer the new count (for diagnostics only). Safe from any thread.
  virtual uint32_t AddRef() noexcept = 0;
  virtual uint32_t Release() noexcept = 0;

 protected:
  // Only Release frees an object.
  ~IInterface() = default;
};

}  // namespace dbx
