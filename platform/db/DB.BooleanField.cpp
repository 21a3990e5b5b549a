/*
 * Boolean fields keep a 16-bit integer in the record buffer and map it to and from the two texts
 * parsed out of DisplayValues. Reads treat any non-zero value as true. Strings are matched against
 * the texts by prefix, and an empty string clears the field. Variants holding strings go through
 * that same matching; other variants are taken as booleans.
 */
#include "db/DB.BooleanField.h"

#include <cstring>

#include "db/DB.Consts.h"
#include "db/DB.DataSet.h"
#include "db/DB.Error.h"
#include "rtl/StrUtils.h"

namespace vcl {

using namespace dbconsts;

TBooleanField::TBooleanField(TComponent* AOwner) : TField(AOwner) {
  SetDataType(ftBoolean);
  SetDisplayValues(std::string(STextTrue) + ";" + STextFalse);
}

void TBooleanField::SetDisplayValues(const std::string& Value) {
  const size_t Separator = Value.find(';');
  // Both texts must be non-empty: ";False", "True;" and a value with no semicolon are all refused
  // with ValueError.
  if (Separator == std::string::npos || Separator == 0 || Separator + 1 == Value.size()) ValueError();
  FDisplayValues = Value;
  FTrueText = Value.substr(0, Separator);
  FFalseText = Value.substr(Separator + 1);
}

bool TBooleanField::GetValue(bool& Value) {
  uint8_t* Buffer = ValueBuffer();
  if (!GetData(Buffer)) return false;
  int16_t V;
  std::memcpy(&V, Buffer, sizeof V);
  Value = V != 0;
  return true;
}

bool TBooleanField::GetAsBoolean() {
  bool Value;
  return GetValue(Value) && Value;
}

std::string TBooleanField::GetAsString() {
  bool Value;
  if (!GetValue(Value)) return std::string();
  return Value ? FTrueText : FFalseText;
}

Variant TBooleanField::GetAsVariant() {
  bool Value;
  if (!GetValue(Value)) return Null();
  return Variant(Value);
}

void TBooleanField::SetAsBoolean(bool Value) {
  const int16_t V = Value ? 1 : 0;
  uint8_t* Buffer = ValueBuffer();
  std::memcpy(Buffer, &V, sizeof V);
  SetData(Buffer);
}

void TBooleanField::SetAsString(const std::string& Value) {
  if (Value.empty()) {
    Clear();
    return;
  }
  // Any leading part of either text, in any case.
  auto Matches = [&](const std::string& Text) {
    return Value.size() <= Text.size() && AnsiSameText(Value, Text.substr(0, Value.size()));
  };
  // The false text is tried first, so a prefix shared by both wins as false: under "True;Tomato"
  // the text "t" sets false.
  if (Matches(FFalseText))
    SetAsBoolean(false);
  else if (Matches(FTrueText))
    SetAsBoolean(true);
  else
    DatabaseErrorFmt(SInvalidBoolValue, nullptr, Value, DisplayName());
}

void TBooleanField::SetVarValue(const Variant& Value) {
  if (VarIsStr(Value))
    SetAsString(Value.AsString());
  else
    SetAsBoolean(Value.AsBoolean());
}

}  // namespace vcl
