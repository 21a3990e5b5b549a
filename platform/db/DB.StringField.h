// TStringField: text of at most Size bytes; its buffer holds Size + 1
// bytes, the text, a terminating zero and zeros after it.
#pragma once

#include "db/DB.Field.h"

namespace vcl {

class TStringField : public TField {
 public:
  explicit TStringField(TComponent* AOwner);
  std::string ClassName() const override { return "TStringField"; }

  int32_t DataSize() const override { return Size() + 1; }
  // Fixed-width text (ftFixedChar) rather than ftString.
  bool FixedChar() const { return DataType() == ftFixedChar; }
  void SetFixedChar(bool Value) { SetDataType(Value ? ftFixedChar : ftString); }

  // Text longer than Size, or holding a zero byte, is refused with an
  // EDatabaseError instead of being cut.
  void SetAsString(const std::string& Value) override;
  void SetAsInteger(int32_t Value) override;
  void SetAsFloat(double Value) override;
  void SetAsBoolean(bool Value) override;
  void SetAsDateTime(TDateTime Value) override;

  // The text, or false for NULL.
  bool GetValue(std::string& Value);

 protected:
  std::string GetAsString() override;
  int32_t GetAsInteger() override;
  double GetAsFloat() override;
  bool GetAsBoolean() override;
  TDateTime GetAsDateTime() override;
  Variant GetAsVariant() override;
  void SetVarValue(const Variant& Value) override;
  void CheckTypeSize(int32_t Value) override;
};

}  // namespace vcl
