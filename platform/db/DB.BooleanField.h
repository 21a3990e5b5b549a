// TBooleanField: a 16-bit buffer, non-zero meaning true (written as 1).
#pragma once

#include "db/DB.Field.h"

namespace vcl {

class TBooleanField : public TField {
 public:
  explicit TBooleanField(TComponent* AOwner);
  std::string ClassName() const override { return "TBooleanField"; }

  int32_t DataSize() const override { return 2; }
  // "TrueText;FalseText", the texts AsString gives and accepts (default
  // "True;False"); accepted text may be any leading part of either, in
  // any case.
  const std::string& DisplayValues() const { return FDisplayValues; }
  void SetDisplayValues(const std::string& Value);

  void SetAsString(const std::string& Value) override;
  void SetAsBoolean(bool Value) override;
  bool GetValue(bool& Value);

 protected:
  std::string GetAsString() override;
  bool GetAsBoolean() override;
  Variant GetAsVariant() override;
  void SetVarValue(const Variant& Value) override;

 private:
  std::string FDisplayValues;
  std::string FTrueText;
  std::string FFalseText;
};

}  // namespace vcl
