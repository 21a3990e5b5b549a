/*
 * Reads and writes numeric field values through the field's value buffer. Each getter fills the
 * buffer with GetData and copies the bytes out with memcpy in the width of the data type. A false
 * from GetData, meaning no value, becomes an empty string, 0 or a Null variant. Each setter checks
 * and converts its input, writes the buffer, then hands it back with SetData. Integer writes go
 * through SetWholeValue, and text and variant inputs are routed to the typed setters.
 */
#include "db/DB.NumericFields.h"

#include <cmath>
#include <cstring>
#include <limits>

#include "db/DB.Consts.h"
#include "db/DB.DataSet.h"
#include "db/DB.Error.h"
#include "rtl/SysUtils.h"

namespace vcl {

using namespace dbconsts;

namespace {

// isfinite rules out NaN and infinities before the trunc test, so 3.0 is whole and 2.5 is not.
bool IsWhole(double Value) { return std::isfinite(Value) && std::trunc(Value) == Value; }

// Whether a double is an integer that an int64_t holds exactly.
bool FitsInt64(double Value) { return IsWhole(Value) && Value >= -0x1p63 && Value < 0x1p63; }

// The whole number an integer field's text stands for; false for empty
// text, which clears the field.
bool WholeFromText(const TField& Field, const std::string& Text, int64_t& Value) {
  if (Text.empty()) return false;
  // Parsing to 64 bits means text such as 99999999999 parses here and is refused by the range
  // check, not as bad text.
  if (!TryStrToInt64(Text, Value)) DatabaseErrorFmt(SInvalidIntegerValue, nullptr, Text, Field.DisplayName());
  return true;
}

}  // namespace

// TIntegerField and its 16-bit and auto-increment kin --------------------

TIntegerField::TIntegerField(TComponent* AOwner) : TField(AOwner) { SetDataType(ftInteger); }

// A nonzero limit replaces the 32-bit range in SetWholeValue, so writing 40000 raises a range
// error naming -32768 and 32767.
TSmallintField::TSmallintField(TComponent* AOwner) : TIntegerField(AOwner) {
  SetDataType(ftSmallint);
  SetMinValue(-32768);
  SetMaxValue(32767);
}

TWordField::TWordField(TComponent* AOwner) : TIntegerField(AOwner) {
  SetDataType(ftWord);
  SetMinValue(0);
  SetMaxValue(65535);
}

TAutoIncField::TAutoIncField(TComponent* AOwner) : TIntegerField(AOwner) { SetDataType(ftAutoInc); }

// The 2-byte kinds widen to 32 bits: ftWord zero-extends, so a stored 65535 reads back as 65535,
// not -1. ftInteger and ftAutoInc take the default 4-byte copy.
bool TIntegerField::GetValue(int32_t& Value) {
  uint8_t* Buffer = ValueBuffer();
  if (!GetData(Buffer)) return false;
  switch (DataType()) {
    case ftSmallint: {
      int16_t V;
      std::memcpy(&V, Buffer, sizeof V);
      Value = V;
      break;
    }
    case ftWord: {
      uint16_t V;
      std::memcpy(&V, Buffer, sizeof V);
      Value = V;
      break;
    }
    default:
      std::memcpy(&Value, Buffer, sizeof Value);
      break;
  }
  return true;
}

std::string TIntegerField::GetAsString() {
  int32_t Value;
  return GetValue(Value) ? IntToStr(Value) : std::string();
}

int32_t TIntegerField::GetAsInteger() {
  int32_t Value;
  return GetValue(Value) ? Value : 0;
}

// No value reads as 0 here, as it does in GetAsInteger.
double TIntegerField::GetAsFloat() { return GetAsInteger(); }

Variant TIntegerField::GetAsVariant() {
  int32_t Value;
  if (!GetValue(Value)) return Null();
  return Variant(Value);
}

void TIntegerField::SetWholeValue(int64_t Value) {
  int64_t Min = std::numeric_limits<int32_t>::min(), Max = std::numeric_limits<int32_t>::max();
  // Both limits 0 select the 32-bit range; if either is nonzero, both limits apply as set.
  if (FMinValue != 0 || FMaxValue != 0) {
    Min = FMinValue;
    Max = FMaxValue;
  }
  if (Value < Min || Value > Max) RangeError(IntToStr(Value), IntToStr(Min), IntToStr(Max));
  // The narrowing casts below only see values that passed the range check.
  uint8_t* Buffer = ValueBuffer();
  switch (DataType()) {
    case ftSmallint: {
      const auto V = static_cast<int16_t>(Value);
      std::memcpy(Buffer, &V, sizeof V);
      break;
    }
    case ftWord: {
      const auto V = static_cast<uint16_t>(Value);
      std::memcpy(Buffer, &V, sizeof V);
      break;
    }
    default: {
      const auto V = static_cast<int32_t>(Value);
      std::memcpy(Buffer, &V, sizeof V);
      break;
    }
  }
  SetData(Buffer);
}

void TIntegerField::SetAsInteger(int32_t Value) { SetWholeValue(Value); }

void TIntegerField::SetAsFloat(double Value) {
  // FitsInt64 refuses 2.5, NaN and 1e19 as invalid integers rather than cutting them; 3.0 passes
  // as 3 and then meets the range check.
  if (!FitsInt64(Value)) DatabaseErrorFmt(SInvalidIntegerValue, nullptr, FloatToStr(Value), DisplayName());
  SetWholeValue(static_cast<int64_t>(Value));
}

void TIntegerField::SetAsString(const std::string& Value) {
  int64_t V;
  // Empty text clears the field instead of writing 0.
  if (WholeFromText(*this, Value, V))
    SetWholeValue(V);
  else
    Clear();
}

void TIntegerField::SetVarValue(const Variant& Value) {
  // Floats and dates go through SetAsFloat, so a date with a time part is refused as not whole.
  if (VarIsFloat(Value) || VarType(Value) == varDate)
    SetAsFloat(Value.AsDouble());
  else if (VarIsStr(Value))
    SetAsString(Value.AsString());
  else
    SetWholeValue(Value.AsInt64());
}

// TLargeintField --------------------------------------------------------

TLargeintField::TLargeintField(TComponent* AOwner) : TField(AOwner) { SetDataType(ftLargeint); }

bool TLargeintField::GetValue(int64_t& Value) {
  uint8_t* Buffer = ValueBuffer();
  if (!GetData(Buffer)) return false;
  std::memcpy(&Value, Buffer, sizeof Value);
  return true;
}

int64_t TLargeintField::AsLargeInt() {
  int64_t Value;
  return GetValue(Value) ? Value : 0;
}

// No range check: the full 64-bit range is accepted and written without passing through a double.
void TLargeintField::SetAsLargeInt(int64_t Value) {
  uint8_t* Buffer = ValueBuffer();
  std::memcpy(Buffer, &Value, sizeof Value);
  SetData(Buffer);
}

std::string TLargeintField::GetAsString() {
  int64_t Value;
  return GetValue(Value) ? IntToStr(Value) : std::string();
}

int32_t TLargeintField::GetAsInteger() {
  const int64_t Value = AsLargeInt();
  // 3000000000, for example, raises a range error because it exceeds the 32-bit maximum.
  if (Value < std::numeric_limits<int32_t>::min() || Value > std::numeric_limits<int32_t>::max())
    RangeError(IntToStr(Value), IntToStr(std::numeric_limits<int32_t>::min()),
               IntToStr(std::numeric_limits<int32_t>::max()));
  return static_cast<int32_t>(Value);
}

// Values beyond 2^53 in magnitude may lose low digits when converted to double.
double TLargeintField::GetAsFloat() { return static_cast<double>(AsLargeInt()); }

Variant TLargeintField::GetAsVariant() {
  int64_t Value;
  if (!GetValue(Value)) return Null();
  return Variant(static_cast<long long>(Value));
}

void TLargeintField::SetAsInteger(int32_t Value) { SetAsLargeInt(Value); }

void TLargeintField::SetAsFloat(double Value) {
  // The bound is below 2^63 because 2^63 itself does not fit, while -2^63 does.
  if (!FitsInt64(Value)) DatabaseErrorFmt(SInvalidIntegerValue, nullptr, FloatToStr(Value), DisplayName());
  SetAsLargeInt(static_cast<int64_t>(Value));
}

void TLargeintField::SetAsString(const std::string& Value) {
  int64_t V;
  if (WholeFromText(*this, Value, V))
    SetAsLargeInt(V);
  else
    Clear();
}

void TLargeintField::SetVarValue(const Variant& Value) {
  if (VarIsFloat(Value) || VarType(Value) == varDate)
    SetAsFloat(Value.AsDouble());
  else if (VarIsStr(Value))
    SetAsString(Value.AsString());
  else
    SetAsLargeInt(Value.AsInt64());
}

// TFloatField and TCurrencyField -----------------------------------------

TFloatField::TFloatField(TComponent* AOwner) : TField(AOwner) { SetDataType(ftFloat); }

TCurrencyField::TCurrencyField(TComponent* AOwner) : TFloatField(AOwner) {
  SetDataType(ftCurrency);
  SetCurrency(true);
}

bool TFloatField::GetValue(double& Value) {
  uint8_t* Buffer = ValueBuffer();
  if (!GetData(Buffer)) return false;
  std::memcpy(&Value, Buffer, sizeof Value);
  return true;
}

std::string TFloatField::GetAsString() {
  double Value;
  return GetValue(Value) ? FloatToStr(Value) : std::string();
}

double TFloatField::GetAsFloat() {
  double Value;
  return GetValue(Value) ? Value : 0;
}

int32_t TFloatField::GetAsInteger() {
  // Reading as an integer asks for the nearest one; a value outside the
  // integer range is refused.
  const double Value = std::nearbyint(GetAsFloat());
  // The negated test also catches NaN, which fails both comparisons. Under the default rounding
  // mode nearbyint rounds halves to even, so 2.5 reads as 2 and 3.5 as 4.
  if (!(Value >= std::numeric_limits<int32_t>::min() && Value <= std::numeric_limits<int32_t>::max()))
    RangeError(FloatToStr(GetAsFloat()), IntToStr(std::numeric_limits<int32_t>::min()),
               IntToStr(std::numeric_limits<int32_t>::max()));
  return static_cast<int32_t>(Value);
}

vcl::Currency TFloatField::GetAsCurrency() { return vcl::Currency::FromDouble(GetAsFloat()); }

Variant TFloatField::GetAsVariant() {
  double Value;
  if (!GetValue(Value)) return Null();
  return Variant(Value);
}

void TFloatField::SetAsFloat(double Value) {
  // With MinValue 0 and MaxValue 100, writing 150 raises a range error. With both limits 0 any
  // value passes, NaN included.
  if ((FMinValue != 0 || FMaxValue != 0) && !(Value >= FMinValue && Value <= FMaxValue))
    RangeError(FloatToStr(Value), FloatToStr(FMinValue), FloatToStr(FMaxValue));
  uint8_t* Buffer = ValueBuffer();
  std::memcpy(Buffer, &Value, sizeof Value);
  SetData(Buffer);
}

void TFloatField::SetAsInteger(int32_t Value) { SetAsFloat(Value); }

void TFloatField::SetAsCurrency(vcl::Currency Value) { SetAsFloat(Value.ToDouble()); }

void TFloatField::SetAsString(const std::string& Value) {
  // Empty text clears the field; other text that does not parse raises an invalid float error.
  if (Value.empty()) {
    Clear();
    return;
  }
  double V;
  if (!TryStrToFloat(Value, V)) DatabaseErrorFmt(SInvalidFloatValue, nullptr, Value, DisplayName());
  SetAsFloat(V);
}

void TFloatField::SetVarValue(const Variant& Value) {
  // Every non-string variant is taken as a double through AsDouble.
  if (VarIsStr(Value))
    SetAsString(Value.AsString());
  else
    SetAsFloat(Value.AsDouble());
}

}  // namespace vcl
