/*
 * Keeps one parameter value as a Variant, with a type tag, a NULL flag and a Bound flag beside it.
 * Every typed setter goes through SetTyped, which sets both flags before storing the type and
 * value. Readers convert the held Variant. DataBytes turns the value into the value buffer format;
 * GetDataSize and GetData measure and copy those bytes, and SetData reads the same layout back
 * through the typed setters. The Assign family copies from other parameters, fields, string lists
 * and streams. The constructor and destructor hand the parameter to its list's AddParam and
 * RemoveParam.
 */
#include "core/VdbBasDS.Param.h"

#include <cmath>
#include <cstring>
#include <limits>
#include <memory>

#include "core/VdbBasDS.Params.h"
#include "core/VdbBase.Exception.h"
#include "db/DB.Error.h"
#include "db/DB.Field.h"
#include "rtl/Classes.h"
#include "rtl/DateUtils.h"
#include "rtl/Graphics.h"
#include "rtl/Streams.h"
#include "rtl/SysUtils.h"

namespace vdb {

using vcl::TDateTime;
using vcl::Variant;

namespace {

// Turns a millisecond count into a fraction of a day: 43200000 ms / 86400000 gives 0.5, which is
// noon.
constexpr double MSecsPerDay = 86400000.0;

// Appends the sizeof(T) bytes of Value to Out; for example, an int32_t adds four bytes.
template <class T>
void PutLE(std::string& Out, T Value) {
  char Bytes[sizeof(T)];
  std::memcpy(Bytes, &Value, sizeof(T));
  Out.append(Bytes, sizeof(T));
}

// Buffer may point into the middle of a byte buffer at any alignment, and memcpy reads it without
// any alignment demand.
template <class T>
T GetLE(const uint8_t* Buffer) {
  T Value;
  std::memcpy(&Value, Buffer, sizeof(T));
  return Value;
}

bool IsBytesType(TVantorParamDataType Type) { return Type == vtBinary || Type == vtBlob; }
bool IsTextType(TVantorParamDataType Type) { return Type == vtString || Type == vtMemo; }

// Bytes a fixed-size type's buffer holds; 0 for the others.
int32_t FixedSize(TVantorParamDataType Type) {
  switch (Type) {
    case vtInteger: case vtDate: case vtTime: return 4;
    case vtInt64: case vtFloat: case vtCurrency: case vtDateTime: return 8;
    // Booleans take two bytes, the int16_t that DataBytes writes and SetData reads.
    case vtBoolean: return 2;
    default: return 0;
  }
}

}  // namespace

// FName is set in the initializer, so it is already in place when AddParam runs.
TVantorParam::TVantorParam(TVantorParams* AParams, const std::string& AName) : FName(AName) {
  if (AParams != nullptr) AParams->AddParam(this);
}

// Leaving the list here keeps it from holding a pointer to a destroyed parameter.
TVantorParam::~TVantorParam() {
  if (FParams != nullptr) FParams->RemoveParam(this);
}

vcl::TPersistent* TVantorParam::GetOwner() { return FParams; }

// Only the type and value change; IsNull and Bound keep their current state.
void TVantorParam::SetDataType(TVantorParamDataType Value) {
  FValue = 0;
  FDataType = Value;
}

// The type and Bound stay as they are.
void TVantorParam::Clear() {
  FIsNull = true;
  FValue = 0;
}

void TVantorParam::UnknownTypeError() const { vcl::DatabaseErrorFmt(VDB_ERR_FIELD_UNKNOWN_TYPE, nullptr, FName); }

// Readers ---------------------------------------------------------------

std::string TVantorParam::AsString() const {
  if (FIsNull) return std::string();
  switch (FDataType) {
    case vtDate:
    case vtTime:
    case vtDateTime:
      // Converting a date can raise, and such a value reads as empty text instead of an error.
      try {
        return vcl::DateTimeToStr(FValue.AsDateTime());
      } catch (const vcl::Exception&) {
        return std::string();
      }
    case vtBoolean:
      return FValue.AsBoolean() ? VDB_TXT_TRUE : VDB_TXT_FALSE;
    default:
      return vcl::VarToStr(FValue);
  }
}

int32_t TVantorParam::AsInteger() const { return FValue.AsInteger(); }
int64_t TVantorParam::AsLargeInt() const { return FValue.AsInt64(); }
double TVantorParam::AsFloat() const { return FValue.AsDouble(); }
// Only this reader checks FIsNull. The others convert the held value even when the parameter is
// NULL, so after Clear, AsInteger gives 0.
TDateTime TVantorParam::AsDateTime() const { return FIsNull ? TDateTime(0) : FValue.AsDateTime(); }
bool TVantorParam::AsBoolean() const { return FValue.AsBoolean(); }
std::string TVantorParam::AsMemo() const { return vcl::VarToStr(FValue); }

Variant TVantorParam::AsVariant() const {
  if (FIsNull) return vcl::Null();
  // Binary and blob values are held as strings. Turning them into a byte array keeps every byte,
  // zeros included, and an empty string gives an empty array.
  if (IsBytesType(FDataType)) {
    const std::string Bytes = vcl::VarToStr(FValue);
    return vcl::VarArrayFromBytes(Bytes.data(), Bytes.size());
  }
  return FValue;
}

// Writers ---------------------------------------------------------------

void TVantorParam::SetTyped(TVantorParamDataType Type, Variant Value) {
  // Value is taken by value and moved in, so callers that pass a temporary avoid a second copy.
  MarkSet();
  FDataType = Type;
  FValue = std::move(Value);
}

void TVantorParam::SetAsString(const std::string& Value) { SetTyped(vtString, Value); }

void TVantorParam::SetAsInteger(int32_t Value) { SetTyped(vtInteger, Value); }

void TVantorParam::SetAsLargeInt(int64_t Value) { SetTyped(vtInt64, static_cast<long long>(Value)); }

void TVantorParam::SetAsFloat(double Value) { SetTyped(vtFloat, Value); }

// SetAsFloat marks the parameter and stores the double; only the type tag is changed afterwards.
void TVantorParam::SetAsCurrency(double Value) {
  SetAsFloat(Value);
  FDataType = vtCurrency;
}

void TVantorParam::SetAsDateTime(TDateTime Value) { SetTyped(vtDateTime, Value); }

// trunc cuts toward zero: 45000.75 becomes 45000, and -1.25 becomes -1.
void TVantorParam::SetAsDate(TDateTime Value) { SetTyped(vtDate, TDateTime(std::trunc(Value.Val))); }

// For example, -1.25: trunc gives -1, the difference is -0.25, and fabs makes it 0.25, which is
// 06:00 on day 0.
void TVantorParam::SetAsTime(TDateTime Value) {
  // Negative date-times count their time of day away from day 0 too.
  SetTyped(vtTime, TDateTime(std::fabs(Value.Val - std::trunc(Value.Val))));
}

void TVantorParam::SetAsBoolean(bool Value) { SetTyped(vtBoolean, Value); }

void TVantorParam::SetAsMemo(const std::string& Value) { SetTyped(vtMemo, Value); }

void TVantorParam::SetAsBinary(const std::string& Value) { SetTyped(vtBinary, Value); }

void TVantorParam::SetAsBlob(const std::string& Value) { SetTyped(vtBlob, Value); }

// A Size of zero or less gives an empty blob without reading Buffer.
void TVantorParam::SetBlobData(const void* Buffer, int32_t Size) {
  SetAsBlob(Size > 0 ? std::string(static_cast<const char*>(Buffer), static_cast<size_t>(Size)) : std::string());
}

void TVantorParam::SetAsVariant(const Variant& Value) {
  using namespace vcl;
  const TVarType Type = VarType(Value);
  // Byte arrays are handled before MarkSet because SetAsBlob marks the parameter itself.
  if (Type == (varArray | varByte)) {
    const auto Bytes = VarArrayBytes(Value);
    SetAsBlob(std::string(reinterpret_cast<const char*>(Bytes.data()), Bytes.size()));
    return;
  }
  MarkSet();
  switch (Type) {
    case varSmallint: case varInteger: case varShortInt: case varByte: case varWord:
      FDataType = vtInteger;
      break;
    // A LongWord can exceed the int32_t range, so it is typed as a float.
    case varSingle: case varDouble: case varLongWord:
      FDataType = vtFloat;
      break;
    case varCurrency: FDataType = vtCurrency; break;
    case varDate: FDataType = vtDateTime; break;
    case varOleStr: case varString: FDataType = vtString; break;
    case varBoolean: FDataType = vtBoolean; break;
    case varInt64: FDataType = vtInt64; break;
    // Clear runs after MarkSet, so the parameter ends up NULL but Bound, typed vtUnknown. FValue
    // is still assigned the Variant below.
    default:
      Clear();
      FDataType = vtUnknown;
      break;
  }
  FValue = Value;
}

// FValue first takes the raw text. String, memo and byte types keep it as it is. A failed
// conversion leaves 0: "12x" given to a vtInteger parameter gives 0.
void TVantorParam::SetText(const std::string& Value) {
  MarkSet();
  if (FDataType == vtUnknown) FDataType = vtString;
  FValue = Value;
  try {
    switch (FDataType) {
      case vtInteger: FValue = vcl::StrToInt(Value); break;
      // Text such as "1.5", or text beyond the 64-bit range, falls back to a double, so a vtInt64
      // parameter can hold a double.
      case vtInt64: {
        int64_t Exact;
        if (vcl::TryStrToInt64(Value, Exact))
          FValue = static_cast<long long>(Exact);
        else
          FValue = vcl::StrToFloat(Value);
        break;
      }
      case vtFloat: case vtCurrency: FValue = vcl::StrToFloat(Value); break;
      case vtDate: case vtTime: case vtDateTime: FValue = vcl::StrToDateTime(Value); break;
      case vtBoolean: FValue = Variant(Value).AsBoolean(); break;
      default: break;
    }
  } catch (const vcl::Exception&) {
    FValue = 0;
  }
}

// The value buffer format ----------------------------------------------

std::string TVantorParam::DataBytes() const {
  // Text gets a terminating zero byte, so "ab" gives 3 bytes. Binary and blob values get no
  // terminator.
  std::string Out;
  switch (FDataType) {
    case vtString:
    case vtMemo:
      Out = vcl::VarToStr(FValue);
      Out.push_back('\0');
      break;
    case vtInteger: PutLE<int32_t>(Out, FValue.AsInteger()); break;
    case vtInt64: PutLE<int64_t>(Out, FValue.AsInt64()); break;
    case vtFloat: case vtCurrency: PutLE<double>(Out, FValue.AsDouble()); break;
    // A date is stored as the timestamp's day count and a time as its milliseconds since midnight.
    // A date-time is stored as total milliseconds in a double.
    case vtDate: PutLE<int32_t>(Out, vcl::DateTimeToTimeStamp(FValue.AsDateTime()).Date); break;
    case vtTime: PutLE<int32_t>(Out, vcl::DateTimeToTimeStamp(FValue.AsDateTime()).Time); break;
    case vtDateTime:
      PutLE<double>(Out, vcl::TimeStampToMSecs(vcl::DateTimeToTimeStamp(FValue.AsDateTime())));
      break;
    case vtBoolean: PutLE<int16_t>(Out, FValue.AsBoolean() ? 1 : 0); break;
    case vtBinary: case vtBlob: Out = vcl::VarToStr(FValue); break;
    default: UnknownTypeError();
  }
  return Out;
}

// Fixed-size types answer without converting the value. The others build the bytes just to measure
// them: "ab" as vtString gives 3.
int32_t TVantorParam::GetDataSize() const {
  const int32_t Fixed = FixedSize(FDataType);
  if (Fixed != 0) return Fixed;
  const size_t Size = DataBytes().size();
  if (Size > static_cast<size_t>(std::numeric_limits<int32_t>::max())) vcl::DatabaseErrorFmt(VDB_ERR_PARAM_TOO_LARGE, nullptr, FName);
  return static_cast<int32_t>(Size);
}

// A negative BufferSize copies nothing. Text cut short loses its terminator: "abc" (4 bytes) with
// BufferSize 2 copies "ab" and returns 2.
int32_t TVantorParam::GetData(void* Buffer, int32_t BufferSize) const {
  const std::string Bytes = DataBytes();
  const size_t Count = std::min(Bytes.size(), static_cast<size_t>(std::max(BufferSize, 0)));
  if (Count > 0) std::memcpy(Buffer, Bytes.data(), Count);
  return static_cast<int32_t>(Count);
}

// A binary or blob value has no end marker, so it cannot be read without a size. Passing -1 marks
// the size as unknown.
void TVantorParam::SetData(const void* Buffer) {
  if (IsBytesType(FDataType)) vcl::DatabaseErrorFmt(VDB_ERR_PARAM_SIZE_REQUIRED, nullptr, FName);
  SetData(Buffer, -1);
}

void TVantorParam::SetData(const void* Buffer, int32_t Size) {
  const auto* Bytes = static_cast<const uint8_t*>(Buffer);
  if (IsTextType(FDataType)) {
    const char* Text = static_cast<const char*>(Buffer);
    // With Size -1, the text must carry a zero byte; otherwise strnlen stops at Size.
    const size_t Length = Size < 0 ? std::strlen(Text) : strnlen(Text, static_cast<size_t>(Size));
    if (FDataType == vtString)
      SetAsString(std::string(Text, Length));
    else
      SetAsMemo(std::string(Text, Length));
    return;
  }
  if (IsBytesType(FDataType)) {
    if (Size < 0) vcl::DatabaseErrorFmt(VDB_ERR_PARAM_SIZE_REQUIRED, nullptr, FName);
    // This goes through SetAsBlob, so a vtBinary parameter becomes vtBlob.
    SetBlobData(Buffer, Size);
    return;
  }
  const int32_t Fixed = FixedSize(FDataType);
  if (Fixed == 0) UnknownTypeError();
  // With Size -1, this check is skipped and Buffer is trusted to hold Fixed bytes.
  if (Size >= 0 && Size < Fixed) vcl::DatabaseErrorFmt(VDB_ERR_PARAM_DATA_SHORT, nullptr, FName);
  switch (FDataType) {
    case vtInteger: SetAsInteger(GetLE<int32_t>(Bytes)); break;
    case vtInt64: SetAsLargeInt(GetLE<int64_t>(Bytes)); break;
    case vtFloat: SetAsFloat(GetLE<double>(Bytes)); break;
    case vtCurrency: SetAsCurrency(GetLE<double>(Bytes)); break;
    // Subtracting DateDelta undoes the offset that DateTimeToTimeStamp adds to the day count
    // DataBytes stores.
    case vtDate: SetAsDate(TDateTime(static_cast<double>(GetLE<int32_t>(Bytes)) - vcl::DateDelta)); break;
    // For example, 43200000 ms divided by MSecsPerDay gives 0.5, which is noon.
    case vtTime: SetAsTime(TDateTime(GetLE<int32_t>(Bytes) / MSecsPerDay)); break;
    case vtDateTime:
      // Rounding to whole milliseconds comes before the conversion to a timestamp.
      SetAsDateTime(vcl::TimeStampToDateTime(vcl::MSecsToTimeStamp(std::round(GetLE<double>(Bytes)))));
      break;
    case vtBoolean: SetAsBoolean(GetLE<int16_t>(Bytes) != 0); break;
    default: UnknownTypeError();
  }
}

// Streams and files ----------------------------------------------------

void TVantorParam::LoadFromStream(vcl::TStream& Stream, TVantorParamBlobType BlobType) {
  // The stream is rewound, so the whole stream is read wherever its position stood. A negative
  // size counts as empty.
  Stream.SetPosition(0);
  const int64_t Size = Stream.Size();
  std::string Bytes(static_cast<size_t>(std::max<int64_t>(Size, 0)), '\0');
  if (!Bytes.empty()) Stream.ReadBuffer(Bytes.data(), static_cast<int64_t>(Bytes.size()));
  SetTyped(BlobType, std::move(Bytes));
}

void TVantorParam::LoadFromFile(const std::string& FileName, TVantorParamBlobType BlobType) {
  // The file is opened for reading only, and the stream closes when it leaves scope after loading.
  vcl::TFileStream Stream(FileName, vcl::fmOpenRead);
  LoadFromStream(Stream, BlobType);
}

// Assigning -------------------------------------------------------------

void TVantorParam::Assign(vcl::TPersistent* Source) {
  // A parameter is tried first, then a field, a string list and a stream-saving object. Anything
  // else goes to the base Assign.
  if (auto* Param = dynamic_cast<TVantorParam*>(Source)) {
    AssignParam(Param);
  } else if (auto* Field = dynamic_cast<vcl::TField*>(Source)) {
    AssignField(Field);
  } else if (auto* Strings = dynamic_cast<vcl::TStrings*>(Source)) {
    SetAsMemo(Strings->Text());
  } else if (auto* Persist = dynamic_cast<vcl::IStreamPersist*>(Source)) {
    vcl::TMemoryStream Stream;
    Persist->SaveToStream(Stream);
    LoadFromStream(Stream, vtBlob);
  } else {
    vcl::TPersistent::Assign(Source);
  }
}

void TVantorParam::AssignTo(vcl::TPersistent* Dest) {
  if (auto* Field = dynamic_cast<vcl::TField*>(Dest))
    Field->SetValue(AsVariant());
  else
    vcl::TPersistent::AssignTo(Dest);
}

void TVantorParam::AssignParam(const TVantorParam* Param) {
  // Self-assignment and null do nothing. SetDataType resets the value before the source's value or
  // NULL state is applied.
  if (Param == nullptr || Param == this) return;
  SetDataType(Param->FDataType);
  if (Param->FIsNull) {
    Clear();
  } else {
    MarkSet();
    if (IsBytesType(Param->FDataType))
      SetAsBlob(vcl::VarToStr(Param->FValue));
    else
      FValue = Param->FValue;
  }
  // This overrides the true that MarkSet set, so the copy is bound only if the source is.
  FBound = Param->FBound;
  FName = Param->FName;
  FAlias = Param->FAlias;
  if (FParamType == vptUnknown) FParamType = Param->FParamType;
}

void TVantorParam::AssignField(vcl::TField* Field) {
  if (Field == nullptr) return;
  FName = Field->FieldName();
  FAlias = FName;
  // The name and alias are taken even when the field is NULL. FBound is set true at the end in
  // every case.
  if (Field->IsNull()) {
    Clear();
  } else if (Field->IsBlob() || Field->DataType() == vcl::ftBytes || Field->DataType() == vcl::ftVarBytes) {
    // The whole value: a blob field's data size is 0.
    SetAsBlob(Field->AsString());
  } else {
    SetAsVariant(Field->Value());
  }
  FBound = true;
}

void TVantorParam::AssignFieldValue(vcl::TField* Field, const Variant& Value) {
  if (Field == nullptr) return;
  // The NULL test reads the field, but the value stored is Value, not the field's.
  if (Field->IsNull())
    Clear();
  else
    SetAsVariant(Value);
  FBound = true;
}

bool TVantorParam::IsEqual(const TVantorParam* Value) const {
  // The Variant types are compared too, so a value held as an integer never equals the same number
  // held as a double.
  return Value != nullptr && vcl::VarType(FValue) == vcl::VarType(Value->FValue) && FValue == Value->FValue &&
         FName == Value->FName && FAlias == Value->FAlias && FDataType == Value->FDataType &&
         FIsNull == Value->FIsNull && FBound == Value->FBound && FParamType == Value->FParamType;
}

}  // namespace vdb
