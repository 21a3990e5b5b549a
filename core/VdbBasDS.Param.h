// TVantorParam: one value a dataset passes to its statement (a marker of the
// SQL text, a stored procedure's argument or result), with its type,
// direction and binding, and the byte layout the value takes in buffers and
// in the stored form.
#pragma once

#include <cstdint>
#include <string>

#include "core/VdbBase.Types.h"
#include "rtl/Persistent.h"
#include "rtl/Variants.h"

namespace vcl {
class TField;
class TStream;
}  // namespace vcl

namespace vdb {

class TVantorParams;

// vtUnknown .. vtBlob.
using TVantorParamDataType = TVantorFieldTypes;
// vtMemo .. vtBlob.
using TVantorParamBlobType = TVantorFieldTypes;

enum TVantorParamType : uint8_t { vptUnknown, vptInput, vptInputOutput, vptOutput, vptResult };

class TVantorParam : public vcl::TPersistent {
 public:
  // Joins AParams when one is given. A new parameter is untyped, unbound,
  // not NULL, and holds the integer 0.
  explicit TVantorParam(TVantorParams* AParams = nullptr, const std::string& AName = std::string());
  ~TVantorParam() override;
  TVantorParam(const TVantorParam&) = delete;
  TVantorParam& operator=(const TVantorParam&) = delete;
  std::string ClassName() const override { return "TVantorParam"; }

  TVantorParams* Collection() const { return FParams; }
  const std::string& Name() const { return FName; }
  void SetName(const std::string& Value) { FName = Value; }
  const std::string& Alias() const { return FAlias; }
  void SetAlias(const std::string& Value) { FAlias = Value; }
  TVantorParamDataType DataType() const { return FDataType; }
  // Sets the type and the value to the integer 0.
  void SetDataType(TVantorParamDataType Value);
  TVantorParamType ParamType() const { return FParamType; }
  void SetParamType(TVantorParamType Value) { FParamType = Value; }
  // The NULL state lives in this flag alone.
  bool IsNull() const { return FIsNull; }
  void SetIsNull(bool Value) { FIsNull = Value; }
  // A value was set by the program (every setter sets it).
  bool Bound() const { return FBound; }
  void SetBound(bool Value) { FBound = Value; }
  // NULL, the value the integer 0.
  void Clear();
  // The value as held, whatever IsNull says.
  const vcl::Variant& Value() const { return FValue; }

  // Readers convert the value (raising the Variant conversions' errors);
  // writers bind the parameter, make it not NULL and set its type.
  // Empty for NULL; dates as text, "" when they cannot be; "True"/"False".
  std::string AsString() const;
  void SetAsString(const std::string& Value);
  int32_t AsInteger() const;
  void SetAsInteger(int32_t Value);
  // 64-bit integers, exactly.
  int64_t AsLargeInt() const;
  void SetAsLargeInt(int64_t Value);
  double AsFloat() const;
  void SetAsFloat(double Value);
  // The value stays a double; the type is vtCurrency.
  double AsCurrency() const { return AsFloat(); }
  void SetAsCurrency(double Value);
  // 0 for NULL.
  vcl::TDateTime AsDateTime() const;
  void SetAsDateTime(vcl::TDateTime Value);
  // The date part only.
  void SetAsDate(vcl::TDateTime Value);
  // The time part, on day 0 (1899-12-30).
  void SetAsTime(vcl::TDateTime Value);
  bool AsBoolean() const;
  void SetAsBoolean(bool Value);
  std::string AsMemo() const;
  void SetAsMemo(const std::string& Value);
  // Byte strings; every byte is kept.
  void SetAsBinary(const std::string& Value);
  void SetAsBlob(const std::string& Value);
  // Binary and blob values as byte arrays (Null for NULL, an empty array for
  // an empty value); other types their value, Null for NULL.
  vcl::Variant AsVariant() const;
  // Types the parameter by the Variant's type; a byte array is a blob.
  void SetAsVariant(const vcl::Variant& Value);
  // Text converted to the parameter's type (vtString when untyped); text
  // that does not convert gives the integer 0, without an error.
  void SetText(const std::string& Value);
  void SetBlobData(const void* Buffer, int32_t Size);

  // The value buffer format of the parameter's type. vtUnknown and types
  // above vtBlob raise "Field '<name>' is of unknown type".
  int32_t GetDataSize() const;
  // Copies at most BufferSize bytes; answers how many.
  int32_t GetData(void* Buffer, int32_t BufferSize) const;
  // Buffer holds GetDataSize bytes.
  void GetData(void* Buffer) const { GetData(Buffer, GetDataSize()); }
  // Size bytes of the value buffer format: text ends at its first zero byte
  // or at Size, binary and blob values take all Size bytes (and become
  // vtBlob), fixed-size types need their size.
  void SetData(const void* Buffer, int32_t Size);
  // Fixed-size types and zero-terminated text; binary and blob values need
  // their size.
  void SetData(const void* Buffer);

  // The whole stream, from its start.
  void LoadFromStream(vcl::TStream& Stream, TVantorParamBlobType BlobType);
  void LoadFromFile(const std::string& FileName, TVantorParamBlobType BlobType);

  // From a parameter, a field, a string list (as memo) or an object that
  // saves itself to a stream (as blob).
  void Assign(vcl::TPersistent* Source) override;
  // Type, value or NULL, Bound, Name and Alias; the direction only when
  // this parameter has none.
  void AssignParam(const TVantorParam* Param);
  // The field's name (also as alias) and value; bound.
  void AssignField(vcl::TField* Field);
  // Value for the field; bound; the name stays.
  void AssignFieldValue(vcl::TField* Field, const vcl::Variant& Value);
  bool IsEqual(const TVantorParam* Value) const;

 protected:
  // Into a field: the field takes the value (NULL clears it).
  void AssignTo(vcl::TPersistent* Dest) override;
  vcl::TPersistent* GetOwner() override;

 private:
  friend class TVantorParams;
  void MarkSet() {
    FIsNull = false;
    FBound = true;
  }
  // Mark set, then the type and the value.
  void SetTyped(TVantorParamDataType Type, vcl::Variant Value);
  [[noreturn]] void UnknownTypeError() const;
  // The value in the value buffer format.
  std::string DataBytes() const;

  TVantorParams* FParams = nullptr;  // the list holding this parameter
  std::string FName;
  std::string FAlias;
  vcl::Variant FValue{0};
  TVantorParamDataType FDataType = vtUnknown;
  TVantorParamType FParamType = vptUnknown;
  bool FIsNull = false;
  bool FBound = false;
};

}  // namespace vdb
