/*
 * Stores text in the field's value buffer as zero-terminated bytes, no more than Size of them. The
 * getters read the text through GetValue and parse it into other types. The setters format values
 * as text and pass everything through SetAsString, which checks the length and zero bytes, fills
 * the buffer and hands it to SetData. When Transliterate is on, the dataset's Translate runs in
 * place, with false on reading and true on writing.
 */
#include "db/DB.StringField.h"

#include <cstring>

#include "db/DB.Consts.h"
#include "db/DB.DataSet.h"
#include "db/DB.Error.h"
#include "rtl/SysUtils.h"

namespace vcl {

using namespace dbconsts;

namespace {
// Sizes beyond this would overflow the buffer arithmetic.
constexpr int32_t kMaxStringSize = 1 << 30;
}  // namespace

TStringField::TStringField(TComponent* AOwner) : TField(AOwner) {
  SetDataType(ftString);
  // The default size is 20, so a new field takes at most 20 bytes of text and a 21-byte buffer.
  SetSize(20);
  SetTransliterate(true);
}

void TStringField::CheckTypeSize(int32_t Value) {
  // Capping Size at 1 << 30 keeps DataSize, which is Size + 1, well inside int32_t.
  if (Value < 0 || Value > kMaxStringSize) DatabaseError(SInvalidFieldSize, DataSet());
}

bool TStringField::GetValue(std::string& Value) {
  char* Buffer = reinterpret_cast<char*>(ValueBuffer());
  if (!GetData(Buffer)) return false;
  // strnlen is bounded by Size, so a buffer with no zero in its first Size bytes still yields at
  // most Size bytes.
  Value.assign(Buffer, strnlen(Buffer, static_cast<size_t>(Size())));
  if (Transliterate() && !Value.empty()) DataSet()->Translate(Value.data(), Value.data(), false);
  return true;
}

std::string TStringField::GetAsString() {
  std::string Value;
  GetValue(Value);
  return Value;
}

int32_t TStringField::GetAsInteger() { return StrToInt(GetAsString()); }

double TStringField::GetAsFloat() { return StrToFloat(GetAsString()); }

bool TStringField::GetAsBoolean() {
  const std::string S = GetAsString();
  // Only the first character decides: "Yes" and "true" give true, while "false", "No" and "" give
  // false.
  return !S.empty() && (S[0] == 'T' || S[0] == 't' || S[0] == 'Y' || S[0] == 'y');
}

TDateTime TStringField::GetAsDateTime() { return StrToDateTime(GetAsString()); }

Variant TStringField::GetAsVariant() {
  std::string Value;
  // A NULL field becomes a Null Variant; an empty text stays an empty string.
  if (!GetValue(Value)) return Null();
  return Variant(std::move(Value));
}

void TStringField::SetAsString(const std::string& Value) {
  // With Size 20, a 21-byte text raises SFieldTooLong instead of being cut.
  if (Value.size() > static_cast<size_t>(Size())) DatabaseErrorFmt(SFieldTooLong, DataSet(), DisplayName(), Size());
  // The buffer is zero-terminated: a zero byte would cut the text.
  if (Value.find('\0') != std::string::npos) ValueError();
  char* Buffer = reinterpret_cast<char*>(ValueBuffer());
  // Zeroing all DataSize bytes leaves the terminator and the trailing zeros that GetValue relies
  // on.
  std::memset(Buffer, 0, static_cast<size_t>(DataSize()));
  std::memcpy(Buffer, Value.data(), Value.size());
  // DataSet is checked for nullptr here, though GetValue calls it without a check.
  if (Transliterate() && DataSet() != nullptr && !Value.empty()) DataSet()->Translate(Buffer, Buffer, true);
  SetData(Buffer);
}

void TStringField::SetAsInteger(int32_t Value) { SetAsString(IntToStr(Value)); }

void TStringField::SetAsFloat(double Value) { SetAsString(FloatToStr(Value)); }

// GetAsBoolean reads "T" and "F" back correctly.
void TStringField::SetAsBoolean(bool Value) { SetAsString(Value ? "T" : "F"); }

void TStringField::SetAsDateTime(TDateTime Value) { SetAsString(DateTimeToStr(Value)); }

void TStringField::SetVarValue(const Variant& Value) { SetAsString(Value.AsString()); }

}  // namespace vcl
