// The caller's buffer of a GetOption call: every write stays within the
// size the caller declared. A fixed-size value or a name that does not fit
// raises (and the call answers dbxDriverError) instead of being cut.
#pragma once

#include <cstdint>
#include <string>

namespace vdb {

class TSQLOptionBufferVDB {
 public:
  TSQLOptionBufferVDB(int32_t Option, void* Value, int16_t MaxLength)
      : FOption(Option), FValue(static_cast<uint8_t*>(Value)), FMaxLength(MaxLength) {}

  // One byte, 0 or 1.
  void WriteBoolean(bool Value);
  void WriteInt32(int32_t Value);
  // A pointer with its real size; answers that size.
  int16_t WritePointer(const void* Value);
  // Zero-terminated text; answers its length.
  int16_t WriteText(const std::string& Value);
  // Zero-terminated text cut to what the buffer holds; answers the length written.
  int16_t WriteTextCut(const std::string& Value);

 private:
  // Raises unless Size bytes fit.
  void Need(size_t Size) const;

  int32_t FOption;
  uint8_t* FValue;
  int16_t FMaxLength;
};

}  // namespace vdb
