// TVantorSQL: lookup, null and change tests, reading and writing the values
// of the current row, and the conversions that never raise.
#include <cstring>

#include "core/VdbBase.h"
#include "rtl/SysUtils.h"

namespace vdb {

namespace {

// The text of a column index for messages and name lookups; an index that
// has no text form (an array) names no column.
std::string IndexText(const vcl::Variant& Index) {
  // VarToStr can raise for a Variant with no text form. The catch turns that into an empty string,
  // so RaiseFieldNotFound can still build its message and FindFieldFor looks up an empty name
  // instead of raising.
  try {
    return vcl::VarToStr(Index);
  } catch (const vcl::Exception&) {
    return std::string();
  }
}

}  // namespace

// ---------------------------------------------------------------------------
// Lookup and attributes

bool TVantorSQL::CheckVarType(const vcl::Variant& Value, vcl::TVarType VarType) {
  // Each small integral type accepts any Variant that VarIsOrdinal accepts, so an Index of another
  // integer width still counts as a position. Every other type needs an exact match: varDouble
  // matches only varDouble.
  switch (VarType) {
    case vcl::varSmallint:
    case vcl::varInteger:
    case vcl::varShortInt:
    case vcl::varByte:
    case vcl::varWord:
      return vcl::VarIsOrdinal(Value);
    default:
      return vcl::VarType(Value) == VarType;
  }
}

// An ordinal Index is a zero-based position, and any other non-array Index is a name looked up
// without regard to case. The result is null when AsInt64 raises, when the position is out of
// range, when the Index is an array, or when no name matches.
TVantorFieldDef* TVantorSQL::FindFieldFor(const vcl::Variant& Index) const {
  if (CheckVarType(Index, vcl::varInteger)) {
    int64_t Position = -1;
    try {
      Position = Index.AsInt64();
    } catch (const vcl::Exception&) {
      return nullptr;
    }
    // The range is checked on the 64-bit value before narrowing, so a huge Index cannot wrap into
    // range. With three descriptors, 3 and -1 both give null.
    if (Position < 0 || Position >= FFieldDefs->Count()) return nullptr;
    return FFieldDefs->Items(static_cast<int32_t>(Position));
  }
  // An array has no text form, so it names no column.
  if (vcl::VarIsArray(Index)) return nullptr;
  return FFieldDefs->FieldByName(IndexText(Index));
}

// Only names are accepted here; a numeric string is looked up as a name, not as a position.
bool TVantorSQL::FindField(const std::string& Name) const { return FFieldDefs->FieldByName(Name) != nullptr; }

// Gives an empty name when Items yields no descriptor for Position.
std::string TVantorSQL::GetFieldName(int32_t Position) const {
  const TVantorFieldDef* Def = FFieldDefs->Items(Position);
  return Def != nullptr ? Def->Name : std::string();
}

// These attribute getters return neutral values (vtUnknown, 0, false) when GetField yields no
// descriptor, instead of raising.
TVantorFieldTypes TVantorSQL::GetFieldType(const vcl::Variant& Index) const {
  const TVantorFieldDef* Def = GetField(Index);
  return Def != nullptr ? Def->FieldType : vtUnknown;
}

int32_t TVantorSQL::GetFieldSize(const vcl::Variant& Index) const {
  const TVantorFieldDef* Def = GetField(Index);
  return Def != nullptr ? Def->Size : 0;
}

int32_t TVantorSQL::GetFieldLength(const vcl::Variant& Index) const {
  const TVantorFieldDef* Def = GetField(Index);
  return Def != nullptr ? Def->Length : 0;
}

int32_t TVantorSQL::GetFieldPrecision(const vcl::Variant& Index) const {
  const TVantorFieldDef* Def = GetField(Index);
  return Def != nullptr ? Def->Precision : 0;
}

int32_t TVantorSQL::GetFieldDecimals(const vcl::Variant& Index) const {
  const TVantorFieldDef* Def = GetField(Index);
  return Def != nullptr ? Def->Decimals : 0;
}

bool TVantorSQL::GetFieldNulls(const vcl::Variant& Index) const {
  const TVantorFieldDef* Def = GetField(Index);
  return Def != nullptr && Def->Nulls;
}

// The message carries the Index as text, which is empty for an array.
void TVantorSQL::RaiseFieldNotFound(const vcl::Variant& Index) {
  RaiseLastError(vcl::Format(VDB_ERR_FIELD_NOT_FOUND, {IndexText(Index)}), 0);
}

void TVantorSQL::RaiseNotPrepared() { RaiseLastError(VDB_ERR_CURS_NOT_PREPARED, 0); }

// A blob stream is found by the column's name, not by its position.
TVantorBlobStream* TVantorSQL::BlobStreamOf(const TVantorFieldDef* Def) const {
  return FBlobManager->BlobByName(Def->Name);
}

// ---------------------------------------------------------------------------
// Null and change state

bool TVantorSQL::IsFieldNull(const vcl::Variant& Index) {
  // Reads the null flag of the current row, not of the old row.
  TVantorFieldDef* Def = NeedField(Index);
  NeedRowBuffers(Def);
  return GetNullIndicator(FIndicatorBuffer.get(), Def->FieldNo);
}

bool TVantorSQL::IsFieldDirty(const vcl::Variant& Index) {
  TVantorFieldDef* Def = NeedField(Index);
  NeedRowBuffers(Def);
  // A change between null and not null counts as dirty whatever the bytes hold.
  if (GetNullIndicator(FIndicatorBuffer.get(), Def->FieldNo) !=
      GetNullIndicator(FOldIndicatorBuffer.get(), Def->FieldNo))
    return true;
  const char* Current = reinterpret_cast<const char*>(FRowBuffer.get() + Def->Offset);
  const char* Old = reinterpret_cast<const char*>(FOldRowBuffer.get() + Def->Offset);
  switch (Def->FieldType) {
    case vtString:
      // Bytes after the terminator are leftovers of longer values.
      return Def->Size > 1 && std::strncmp(Current, Old, static_cast<size_t>(Def->Size - 1)) != 0;
    case vtMemo:
    case vtBlob:
      // Blob values are not in the row, so their change state comes from the stream's Modified
      // flag.
      return FBlobManager->BlobByName(Def->Name)->Modified();
    default:
      // All other types compare their full Size bytes of the current row against the old row.
      return Def->Size > 0 && std::memcmp(Current, Old, static_cast<size_t>(Def->Size)) != 0;
  }
}

// Stops at the first dirty column. Each column is passed by its position, so FindFieldFor takes
// its ordinal path.
bool TVantorSQL::IsDirty() {
  NeedOpenCursor();
  for (int32_t I = 0; I < FFieldDefs->Count(); ++I) {
    if (IsFieldDirty(I)) return true;
  }
  return false;
}

// ---------------------------------------------------------------------------
// Values

vcl::Variant TVantorSQL::ReadValue(const vcl::Variant& Index, const uint8_t* Buffer) {
  // Serves both the current and the old row; only Buffer differs. Blob columns are read through
  // their stream.
  TVantorFieldDef* Def = NeedField(Index);
  NeedRowBuffers(Def);
  TVantorBlobStream* Blob = StreamOf(Def);
  return GetFieldData(Buffer, Def->Offset, Def->Size, Def->FieldType, Blob);
}

vcl::Variant TVantorSQL::GetFieldValue(const vcl::Variant& Index) {
  return ReadValue(Index, FRowBuffer.get());
}

vcl::Variant TVantorSQL::GetOldValue(const vcl::Variant& Index) {
  return ReadValue(Index, FOldRowBuffer.get());
}

void TVantorSQL::SetFieldValue(const vcl::Variant& Index, const vcl::Variant& Value) {
  // A read-only statement raises before the column is even looked up.
  if (FReadOnly) RaiseLastError(VDB_ERR_CURS_READ_ONLY, 0);
  TVantorFieldDef* Def = NeedField(Index);
  NeedRowBuffers(Def);
  // A Null value zero-fills the column and sets its null flag.
  if (vcl::VarIsNull(Value)) {
    InternalClearField(Def, true);
    return;
  }
  PutFieldData(FRowBuffer.get(), Def->Offset, Def->Size, Def->FieldType, Value, StreamOf(Def));
  // The null flag is cleared only after PutFieldData returns, so a raising conversion leaves the
  // flag as it was.
  PutNullIndicator(FIndicatorBuffer.get(), Def->FieldNo, false);
}

// An unknown name is ignored without raising.
void TVantorSQL::ClearField(const std::string& Name) {
  if (TVantorFieldDef* Def = FFieldDefs->FieldByName(Name)) InternalClearField(Def, true);
}

void TVantorSQL::ClearFieldNotNull(const std::string& Name) {
  if (TVantorFieldDef* Def = FFieldDefs->FieldByName(Name)) InternalClearField(Def, false);
}

// Hidden key columns are skipped, so the statement's own key values survive a cleared row.
void TVantorSQL::Clear() {
  NeedOpenCursor();
  if (FReadOnly) RaiseLastError(VDB_ERR_CURS_READ_ONLY, 0);
  for (int32_t I = 0; I < FFieldDefs->Count(); ++I) {
    TVantorFieldDef* Def = FFieldDefs->Items(I);
    if (Def->KeyIndicator != kiHiddenKeyField) InternalClearField(Def, true);
  }
}

// Same walk as Clear, but the zeroed columns are flagged as not null.
void TVantorSQL::ClearNotNull() {
  NeedOpenCursor();
  if (FReadOnly) RaiseLastError(VDB_ERR_CURS_READ_ONLY, 0);
  for (int32_t I = 0; I < FFieldDefs->Count(); ++I) {
    TVantorFieldDef* Def = FFieldDefs->Items(I);
    if (Def->KeyIndicator != kiHiddenKeyField) InternalClearField(Def, false);
  }
}

void TVantorSQL::InternalClearField(TVantorFieldDef* Def, bool SetNull) {
  NeedRowBuffers(Def);
  // Zero-filling makes a string column an empty string and a binary column a zero length.
  std::memset(FRowBuffer.get() + Def->Offset, 0, static_cast<size_t>(Def->Size));
  PutNullIndicator(FIndicatorBuffer.get(), Def->FieldNo, SetNull);
}

// ---------------------------------------------------------------------------
// Conversions that never raise

std::string TVantorSQL::SetVarToStr(const vcl::Variant& Value) {
  // Each of these conversions catches vcl::Exception and returns a neutral value (empty, 0, false,
  // TDateTime(0)) instead of raising.
  try {
    return vcl::VarToStr(Value);
  } catch (const vcl::Exception&) {
    return std::string();
  }
}

int32_t TVantorSQL::SetVarToInt(const vcl::Variant& Value) {
  try {
    // A Boolean is mapped to 1 or 0 explicitly before the general integer conversion is tried.
    if (vcl::VarType(Value) == vcl::varBoolean) return Value.AsBoolean() ? 1 : 0;
    return Value.AsInteger();
  } catch (const vcl::Exception&) {
    return 0;
  }
}

int64_t TVantorSQL::SetVarToInt64(const vcl::Variant& Value) {
  try {
    if (vcl::VarType(Value) == vcl::varBoolean) return Value.AsBoolean() ? 1 : 0;
    return Value.AsInt64();
  } catch (const vcl::Exception&) {
    return 0;
  }
}

double TVantorSQL::SetVarToFloat(const vcl::Variant& Value) {
  try {
    if (vcl::VarType(Value) == vcl::varBoolean) return Value.AsBoolean() ? 1.0 : 0.0;
    return Value.AsDouble();
  } catch (const vcl::Exception&) {
    return 0.0;
  }
}

bool TVantorSQL::SetVarToBoolean(const vcl::Variant& Value) {
  try {
    return Value.AsBoolean();
  } catch (const vcl::Exception&) {
    return false;
  }
}

// A value that cannot be read as a date gives TDateTime(0).
vcl::TDateTime TVantorSQL::SetVarToDateTime(const vcl::Variant& Value) {
  try {
    return Value.AsDateTime();
  } catch (const vcl::Exception&) {
    return vcl::TDateTime(0);
  }
}

}  // namespace vdb
