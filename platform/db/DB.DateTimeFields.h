// Date and time fields in the framework's time-stamp formats: TDateField
// holds a 32-bit day number (0001-01-01 is 1, 1899-12-30 is 693594),
// TTimeField 32-bit milliseconds since midnight, TDateTimeField a double
// of day number * 86,400,000 + milliseconds.
#pragma once

#include "db/DB.Field.h"

namespace vcl {

class TDateTimeField : public TField {
 public:
  explicit TDateTimeField(TComponent* AOwner);
  std::string ClassName() const override { return "TDateTimeField"; }

  int32_t DataSize() const override { return 8; }
  void SetAsString(const std::string& Value) override;
  void SetAsFloat(double Value) override { SetAsDateTime(Value); }
  void SetAsDateTime(TDateTime Value) override;
  bool GetValue(TDateTime& Value);

 protected:
  std::string GetAsString() override;
  double GetAsFloat() override;
  TDateTime GetAsDateTime() override;
  Variant GetAsVariant() override;
  void SetVarValue(const Variant& Value) override;
};

// Only the date of a value is kept.
class TDateField : public TDateTimeField {
 public:
  explicit TDateField(TComponent* AOwner);
  std::string ClassName() const override { return "TDateField"; }
  int32_t DataSize() const override { return 4; }

 protected:
  std::string GetAsString() override;
};

// Only the time of day of a value is kept.
class TTimeField : public TDateTimeField {
 public:
  explicit TTimeField(TComponent* AOwner);
  std::string ClassName() const override { return "TTimeField"; }
  int32_t DataSize() const override { return 4; }

 protected:
  std::string GetAsString() override;
};

}  // namespace vcl
