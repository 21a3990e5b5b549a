/*
 * Byte fields move a value between the record buffer and a byte string. Reading fetches the
 * field's data into ValueBuffer and has the concrete class's FromBuffer turn it into bytes.
 * SetAsString checks the length against Size, lays the bytes out with ToBuffer and stores the
 * buffer with SetData. TVarBytesField's buffer starts with the 16-bit length in host byte order,
 * followed by the bytes.
 */
#include "db/DB.BinaryFields.h"

#include <algorithm>
#include <cstring>

#include "db/DB.Consts.h"
#include "db/DB.DataSet.h"
#include "db/DB.Error.h"

namespace vcl {

using namespace dbconsts;

TBinaryField::TBinaryField(TComponent* AOwner) : TField(AOwner) {}

TBytesField::TBytesField(TComponent* AOwner) : TBinaryField(AOwner) {
  SetDataType(ftBytes);
  SetSize(16);
}

TVarBytesField::TVarBytesField(TComponent* AOwner) : TBinaryField(AOwner) {
  SetDataType(ftVarBytes);
  SetSize(16);
}

void TBinaryField::CheckTypeSize(int32_t Value) {
  // The variable form counts its bytes in 16 bits.
  if (Value < 0 || Value > 65535) DatabaseError(SInvalidFieldSize, DataSet());
}

bool TBinaryField::GetValue(std::string& Value) {
  uint8_t* Buffer = ValueBuffer();
  if (!GetData(Buffer)) return false;
  Value = FromBuffer(Buffer);
  return true;
}

// NULL reads as an empty string, since GetValue's answer is not checked here.
std::string TBinaryField::GetAsString() {
  std::string Value;
  GetValue(Value);
  return Value;
}

Variant TBinaryField::GetAsVariant() {
  std::string Value;
  if (!GetValue(Value)) return Null();
  return VarArrayFromBytes(Value.data(), Value.size());
}

void TBinaryField::SetAsString(const std::string& Value) {
  if (Value.size() > static_cast<size_t>(Size())) DatabaseErrorFmt(SFieldTooLong, DataSet(), DisplayName(), Size());
  uint8_t* Buffer = ValueBuffer();
  ToBuffer(Value, Buffer);
  SetData(Buffer);
}

void TBinaryField::SetVarValue(const Variant& Value) {
  if (VarIsArray(Value) && (VarType(Value) & varTypeMask) == varByte) {
    const auto Bytes = VarArrayBytes(Value);
    SetAsString(std::string(reinterpret_cast<const char*>(Bytes.data()), Bytes.size()));
  } else {
    SetAsString(Value.AsString());
  }
}

std::string TBytesField::FromBuffer(const uint8_t* Buffer) const {
  // The result is always Size bytes, padding included: 3 bytes written to a Size 16 field read
  // back as 16 bytes, the last 13 of them zero.
  return std::string(reinterpret_cast<const char*>(Buffer), static_cast<size_t>(Size()));
}

void TBytesField::ToBuffer(const std::string& Bytes, uint8_t* Buffer) const {
  std::memset(Buffer, 0, static_cast<size_t>(Size()));
  std::memcpy(Buffer, Bytes.data(), Bytes.size());
}

std::string TVarBytesField::FromBuffer(const uint8_t* Buffer) const {
  uint16_t Length;
  std::memcpy(&Length, Buffer, sizeof Length);
  // A length beyond the field's size cannot be right: never read past it.
  const size_t Count = std::min<size_t>(Length, static_cast<size_t>(Size()));
  // The bytes start right after the two length bytes.
  return std::string(reinterpret_cast<const char*>(Buffer + 2), Count);
}

void TVarBytesField::ToBuffer(const std::string& Bytes, uint8_t* Buffer) const {
  const auto Length = static_cast<uint16_t>(Bytes.size());
  // All Size + 2 bytes are cleared first, so no bytes of a longer earlier value linger after the
  // new ones.
  std::memset(Buffer, 0, static_cast<size_t>(DataSize()));
  std::memcpy(Buffer, &Length, sizeof Length);
  std::memcpy(Buffer + 2, Bytes.data(), Bytes.size());
}

}  // namespace vcl
