/*
 * Keeps each write within the caller's declared buffer size by calling Need before every copy.
 */
#include "driver/dbxvdb.OptionBuffer.h"

#include <algorithm>
#include <cstring>

#include "core/VdbBase.h"

namespace vdb {

void TSQLOptionBufferVDB::Need(size_t Size) const {
  // A null buffer or a negative size counts as no room, and the message then reports 0 bytes
  // given.
  if (FValue == nullptr || FMaxLength < 0 || static_cast<size_t>(FMaxLength) < Size)
    throw EVantorException("Option " + std::to_string(FOption) + " needs a buffer of " + std::to_string(Size) +
                               " bytes, the caller gave " + std::to_string(FValue == nullptr ? 0 : FMaxLength),
                           0);
}

void TSQLOptionBufferVDB::WriteBoolean(bool Value) {
  Need(1);
  FValue[0] = Value ? 1 : 0;
}

void TSQLOptionBufferVDB::WriteInt32(int32_t Value) {
  Need(sizeof Value);
  std::memcpy(FValue, &Value, sizeof Value);
}

int16_t TSQLOptionBufferVDB::WritePointer(const void* Value) {
  Need(sizeof Value);
  std::memcpy(FValue, &Value, sizeof Value);
  return static_cast<int16_t>(sizeof Value);
}

int16_t TSQLOptionBufferVDB::WriteText(const std::string& Value) {
  Need(Value.size() + 1);
  std::memcpy(FValue, Value.c_str(), Value.size() + 1);
  return static_cast<int16_t>(Value.size());
}

int16_t TSQLOptionBufferVDB::WriteTextCut(const std::string& Value) {
  Need(1);
  // Need(1) ensures FMaxLength is at least 1, so the subtraction cannot wrap. With MaxLength 4,
  // "abcdef" writes "abc" and a zero, and answers 3.
  const size_t N = std::min(Value.size(), static_cast<size_t>(FMaxLength) - 1);
  std::memcpy(FValue, Value.data(), N);
  FValue[N] = '\0';
  return static_cast<int16_t>(N);
}

}  // namespace vdb
