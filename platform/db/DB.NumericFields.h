// The numeric fields. Integer fields keep their value in the buffer as the
// integer of their width; float and currency fields as an IEEE double;
// large-integer fields as a 64-bit integer, never passing through a double.
// A value that does not fit the field (a fraction written to an integer
// field, a number outside the range) is refused, never cut or rounded.
#pragma once

#include "db/DB.Field.h"

namespace vcl {

// TIntegerField (32-bit) and the base of the 16-bit and auto-increment
// fields. MinValue and MaxValue both 0 means the type's own range.
class TIntegerField : public TField {
 public:
  explicit TIntegerField(TComponent* AOwner);
  std::string ClassName() const override { return "TIntegerField"; }

  int32_t DataSize() const override { return 4; }
  int32_t MinValue() const { return FMinValue; }
  void SetMinValue(int32_t Value) { FMinValue = Value; }
  int32_t MaxValue() const { return FMaxValue; }
  void SetMaxValue(int32_t Value) { FMaxValue = Value; }

  void SetAsString(const std::string& Value) override;
  void SetAsInteger(int32_t Value) override;
  void SetAsFloat(double Value) override;
  bool GetValue(int32_t& Value);

 protected:
  std::string GetAsString() override;
  int32_t GetAsInteger() override;
  double GetAsFloat() override;
  Variant GetAsVariant() override;
  void SetVarValue(const Variant& Value) override;
  // Writes a value already known to be whole: range check, then the buffer.
  void SetWholeValue(int64_t Value);

 private:
  int32_t FMinValue = 0;
  int32_t FMaxValue = 0;
};

class TSmallintField : public TIntegerField {
 public:
  explicit TSmallintField(TComponent* AOwner);
  std::string ClassName() const override { return "TSmallintField"; }
  int32_t DataSize() const override { return 2; }
};

class TWordField : public TIntegerField {
 public:
  explicit TWordField(TComponent* AOwner);
  std::string ClassName() const override { return "TWordField"; }
  int32_t DataSize() const override { return 2; }
};

class TAutoIncField : public TIntegerField {
 public:
  explicit TAutoIncField(TComponent* AOwner);
  std::string ClassName() const override { return "TAutoIncField"; }
};

class TLargeintField : public TField {
 public:
  explicit TLargeintField(TComponent* AOwner);
  std::string ClassName() const override { return "TLargeintField"; }

  int32_t DataSize() const override { return 8; }
  int64_t AsLargeInt();
  void SetAsLargeInt(int64_t Value);

  void SetAsString(const std::string& Value) override;
  void SetAsInteger(int32_t Value) override;
  void SetAsFloat(double Value) override;
  bool GetValue(int64_t& Value);

 protected:
  std::string GetAsString() override;
  int32_t GetAsInteger() override;
  double GetAsFloat() override;
  Variant GetAsVariant() override;
  void SetVarValue(const Variant& Value) override;
};

// TFloatField and TCurrencyField. MinValue and MaxValue both 0: no range.
class TFloatField : public TField {
 public:
  explicit TFloatField(TComponent* AOwner);
  std::string ClassName() const override { return "TFloatField"; }

  int32_t DataSize() const override { return 8; }
  bool Currency() const { return FCurrency; }
  void SetCurrency(bool Value) { FCurrency = Value; }
  int32_t Precision() const { return FPrecision; }
  void SetPrecision(int32_t Value) { FPrecision = Value; }
  double MinValue() const { return FMinValue; }
  void SetMinValue(double Value) { FMinValue = Value; }
  double MaxValue() const { return FMaxValue; }
  void SetMaxValue(double Value) { FMaxValue = Value; }

  void SetAsString(const std::string& Value) override;
  void SetAsInteger(int32_t Value) override;
  void SetAsFloat(double Value) override;
  void SetAsCurrency(vcl::Currency Value) override;
  bool GetValue(double& Value);

 protected:
  std::string GetAsString() override;
  int32_t GetAsInteger() override;
  double GetAsFloat() override;
  vcl::Currency GetAsCurrency() override;
  Variant GetAsVariant() override;
  void SetVarValue(const Variant& Value) override;

 private:
  double FMinValue = 0;
  double FMaxValue = 0;
  int32_t FPrecision = 15;
  bool FCurrency = false;
};

class TCurrencyField : public TFloatField {
 public:
  explicit TCurrencyField(TComponent* AOwner);
  std::string ClassName() const override { return "TCurrencyField"; }
};

}  // namespace vcl
