// Host-variable descriptors with the buffer that holds their values.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "core/VdbBase.FieldDefs.h"

namespace vdb {

// Host-variable descriptors together with the one buffer that holds all
// their values, each at its descriptor's offset.
class TVantorVariableDefs : public TVantorFieldDefs {
 public:
  TVantorVariableDefs() = default;
  ~TVantorVariableDefs() override;
  std::string ClassName() const override { return "TVantorVariableDefs"; }

  // Frees the descriptors and the buffer; the list is no longer bound.
  void Clear() override;
  // Zero-fills the buffer, when there is one.
  void ClearBuffer();
  // Replaces the buffer by a zero-filled one of Size bytes (negative: none).
  void SetBufSize(int32_t Size);

  uint8_t* Buffer() const { return FBuffer.get(); }
  int32_t BufSize() const { return FBufSize; }
  // The concrete statement has bound these descriptors to its prepared
  // statement, so the next open or execute skips binding.
  bool Bound() const { return FBound; }
  void SetBound(bool Value) { FBound = Value; }

 private:
  std::unique_ptr<uint8_t[]> FBuffer;  // values of all variables; null until SetBufSize
  int32_t FBufSize = 0;                // bytes in FBuffer
  bool FBound = false;                 // see Bound()
};

}  // namespace vdb
