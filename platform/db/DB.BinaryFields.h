// Byte fields: TBytesField holds exactly Size bytes; TVarBytesField a
// 16-bit length followed by up to Size bytes. Values are byte strings or
// Variant byte arrays; more bytes than Size are refused.
#pragma once

#include "db/DB.Field.h"

namespace vcl {

class TBinaryField : public TField {
 public:
  explicit TBinaryField(TComponent* AOwner);
  std::string ClassName() const override { return "TBinaryField"; }

  void SetAsString(const std::string& Value) override;
  // The bytes, or false for NULL.
  bool GetValue(std::string& Value);

 protected:
  std::string GetAsString() override;
  Variant GetAsVariant() override;
  void SetVarValue(const Variant& Value) override;
  void CheckTypeSize(int32_t Value) override;
  // The bytes of a buffer, and a buffer of bytes.
  virtual std::string FromBuffer(const uint8_t* Buffer) const = 0;
  virtual void ToBuffer(const std::string& Bytes, uint8_t* Buffer) const = 0;
};

class TBytesField : public TBinaryField {
 public:
  explicit TBytesField(TComponent* AOwner);
  std::string ClassName() const override { return "TBytesField"; }
  int32_t DataSize() const override { return Size(); }

 protected:
  std::string FromBuffer(const uint8_t* Buffer) const override;
  // Fewer bytes than Size are padded with zeros.
  void ToBuffer(const std::string& Bytes, uint8_t* Buffer) const override;
};

class TVarBytesField : public TBinaryField {
 public:
  explicit TVarBytesField(TComponent* AOwner);
  std::string ClassName() const override { return "TVarBytesField"; }
  int32_t DataSize() const override { return Size() + 2; }

 protected:
  std::string FromBuffer(const uint8_t* Buffer) const override;
  void ToBuffer(const std::string& Bytes, uint8_t* Buffer) const override;
};

}  // namespace vcl
