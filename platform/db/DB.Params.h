// The framework's parameters: TParam (a named, typed value with a
// direction) and the list TParams that owns them.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "db/DB.Types.h"
#include "rtl/Persistent.h"
#include "rtl/Variants.h"

namespace vcl {

class TParams;

enum TParamType : uint8_t { ptUnknown, ptInput, ptOutput, ptInputOutput, ptResult };

// The field type a Variant's type stands for (ftUnknown for Null, Empty
// and types without one; ftBlob for a byte array).
TFieldType VarTypeToDataType(TVarType VarType);

class TParam : public TPersistent {
 public:
  explicit TParam(TParams* AParams = nullptr, TParamType AParamType = ptUnknown);
  ~TParam() override;
  TParam(const TParam&) = delete;
  TParam& operator=(const TParam&) = delete;
  std::string ClassName() const override { return "TParam"; }

  TParams* Collection() const { return FParams; }
  const std::string& Name() const { return FName; }
  void SetName(const std::string& Value) { FName = Value; }
  TFieldType DataType() const { return FDataType; }
  // Changing the type drops a value that no longer fits it.
  void SetDataType(TFieldType Value);
  TParamType ParamType() const { return FParamType; }
  void SetParamType(TParamType Value) { FParamType = Value; }
  // Null or no value.
  bool IsNull() const { return FNull; }
  // A value was given (by the program or by Assign).
  bool Bound() const { return FBound; }
  void SetBound(bool Value) { FBound = Value; }
  void Clear();

  // Writing a value binds the parameter; an untyped parameter takes the
  // type of the value (Null and Empty leave it untyped and NULL).
  const Variant& Value() const { return FData; }
  void SetValue(const Variant& Value);
  std::string AsString() const;
  void SetAsString(const std::string& Value);
  int32_t AsInteger() const;
  void SetAsInteger(int32_t Value);
  double AsFloat() const;
  void SetAsFloat(double Value);
  bool AsBoolean() const;
  void SetAsBoolean(bool Value);
  TDateTime AsDateTime() const;
  void SetAsDateTime(TDateTime Value);

  // From another parameter: type, value or NULL, Bound and Name; its
  // direction only when this parameter has none (ptUnknown).
  void Assign(TPersistent* Source) override;
  void AssignParam(const TParam* Param);
  // A field's name, type and current value.
  void AssignField(TField* Field);
  // A value for the field's type, keeping the name.
  void AssignFieldValue(TField* Field, const Variant& Value);

 private:
  friend class TParams;
  void SetVariantValue(const Variant& Value, TFieldType Type);

  TParams* FParams;                 // the owning list, or nullptr
  std::string FName;
  Variant FData;
  TFieldType FDataType = ftUnknown;
  TParamType FParamType;
  bool FNull = true;
  bool FBound = false;
};

class TParams : public TPersistent {
 public:
  TParams() = default;
  ~TParams() override { Clear(); }
  TParams(const TParams&) = delete;
  TParams& operator=(const TParams&) = delete;
  std::string ClassName() const override { return "TParams"; }

  int32_t Count() const { return static_cast<int32_t>(FItems.size()); }
  // Raises EListError "List index out of bounds (<Index>)".
  TParam* Items(int32_t Index) const;
  TParam* CreateParam(TFieldType FldType, const std::string& ParamName, TParamType ParamType);
  // Takes ownership of Value, which leaves its former list.
  void AddParam(TParam* Value);
  // Gives up ownership: the caller frees Value.
  void RemoveParam(TParam* Value);
  void Clear();
  // Names compare ignoring case. ParamByName raises
  // "Parameter '<name>' not found".
  TParam* FindParam(const std::string& Value) const;
  TParam* ParamByName(const std::string& Value) const;
  // Copies every parameter of Source (name, type, value, direction).
  void Assign(TPersistent* Source) override;
  // Only the values of parameters found by name in Value.
  void AssignValues(const TParams* Value);
  // Whether both lists hold the same parameters (names, types, values,
  // directions) in the same order.
  bool IsEqual(const TParams* Value) const;

 private:
  friend class TParam;
  std::vector<TParam*> FItems;  // owned
};

}  // namespace vcl
