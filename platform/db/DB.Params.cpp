/*
 * Keeps named, typed query parameters in lists that own them. TParam holds a Variant value with a
 * field type, a direction and Null and Bound flags. TParams owns its TParam objects through raw
 * pointers, and each TParam points back at its list, so AddParam, RemoveParam and the TParam
 * destructor must keep both sides in step. Every typed setter goes through SetVariantValue and
 * then SetValue. SetDataType converts a value the parameter already holds. Assign copies from
 * another parameter, a whole list or a TField.
 */
#include "db/DB.Params.h"

#include <algorithm>

#include "db/DB.Consts.h"
#include "db/DB.Error.h"
#include "db/DB.Field.h"
#include "rtl/StrUtils.h"
#include "rtl/SysUtils.h"

namespace vcl {

using namespace dbconsts;

namespace {

// The Variant type a field type's values take, or varEmpty for types kept
// as they come.
TVarType VarTypeOf(TFieldType Type) {
  // Only SetDataType uses this. varEmpty, as for ftBlob or ftBCD, tells it to keep the held value
  // unconverted.
  switch (Type) {
    case ftString: case ftFixedChar: case ftMemo: case ftFmtMemo: return varString;
    case ftSmallint: case ftInteger: case ftWord: case ftAutoInc: return varInteger;
    case ftLargeint: return varInt64;
    case ftFloat: return varDouble;
    case ftCurrency: return varCurrency;
    case ftBoolean: return varBoolean;
    case ftDate: case ftTime: case ftDateTime: return varDate;
    default: return varEmpty;
  }
}

}  // namespace

TFieldType VarTypeToDataType(TVarType VarType) {
  // A byte array is varByte with the array flag added, so no case below matches it; without this
  // check it would fall to ftUnknown.
  if (VarType == (varArray | varByte)) return ftBlob;
  switch (VarType) {
    case varSmallint: case varShortInt: case varByte: return ftSmallint;
    case varInteger: return ftInteger;
    case varWord: return ftWord;
    // An unsigned 32-bit value can exceed int32_t, so it is widened to ftLargeint rather than
    // ftInteger.
    case varLongWord: case varInt64: return ftLargeint;
    case varSingle: case varDouble: return ftFloat;
    case varCurrency: return ftCurrency;
    case varDate: return ftDateTime;
    case varBoolean: return ftBoolean;
    case varString: case varOleStr: return ftString;
    default: return ftUnknown;
  }
}

// TParam ------------------------------------------------------------------

TParam::TParam(TParams* AParams, TParamType AParamType) : FParams(nullptr), FParamType(AParamType) {
  // FParams starts as nullptr on purpose: if it already held AParams, AddParam would return early
  // and never push this parameter into FItems.
  if (AParams != nullptr) AParams->AddParam(this);
}

TParam::~TParam() {
  // Removing the pointer keeps the list from holding a dangling entry; TParams::Clear depends on
  // this to shrink FItems.
  if (FParams != nullptr) std::erase(FParams->FItems, this);
}

void TParam::SetDataType(TFieldType Value) {
  FDataType = Value;
  const TVarType Type = VarTypeOf(Value);
  // The type is recorded even when the parameter is NULL or the type is kept as is; only a present
  // value is converted.
  if (FNull || Type == varEmpty) return;
  try {
    // For example, "12" under ftInteger becomes the integer 12, while "abc" throws, and the catch
    // turns the parameter to NULL.
    FData = VarAsType(FData, Type);
  } catch (const Exception&) {
    Clear();
  }
}

void TParam::Clear() {
  FNull = true;
  // FDataType and FBound are left as they were.
  FData = Unassigned();
}

void TParam::SetValue(const Variant& Value) {
  // Empty counts as unbound, but Null counts as bound: SetValue(Null()) gives FBound true and
  // FNull true.
  FBound = !VarIsEmpty(Value);
  FNull = VarIsEmpty(Value) || VarIsNull(Value);
  FData = Value;
  // A parameter that already has a type keeps it, and the value is stored unconverted even if its
  // Variant type differs.
  if (FDataType == ftUnknown && !FNull) FDataType = VarTypeToDataType(VarType(Value));
}

void TParam::SetVariantValue(const Variant& Value, TFieldType Type) {
  // The type is set first, so the inference in SetValue never overrides the typed setters.
  FDataType = Type;
  SetValue(Value);
}

// Reading a NULL parameter gives an empty string, 0, false or TDateTime(0) rather than touching
// FData.
std::string TParam::AsString() const { return FNull ? std::string() : VarToStr(FData); }
void TParam::SetAsString(const std::string& Value) { SetVariantValue(Value, ftString); }
int32_t TParam::AsInteger() const { return FNull ? 0 : FData.AsInteger(); }
void TParam::SetAsInteger(int32_t Value) { SetVariantValue(Value, ftInteger); }
double TParam::AsFloat() const { return FNull ? 0 : FData.AsDouble(); }
void TParam::SetAsFloat(double Value) { SetVariantValue(Value, ftFloat); }
bool TParam::AsBoolean() const { return !FNull && FData.AsBoolean(); }
void TParam::SetAsBoolean(bool Value) { SetVariantValue(Value, ftBoolean); }
TDateTime TParam::AsDateTime() const { return FNull ? TDateTime(0) : FData.AsDateTime(); }
void TParam::SetAsDateTime(TDateTime Value) { SetVariantValue(Value, ftDateTime); }

// Dispatch is by the dynamic type; any other source goes to TPersistent::Assign.
void TParam::Assign(TPersistent* Source) {
  if (auto* Param = dynamic_cast<TParam*>(Source))
    AssignParam(Param);
  else if (auto* Field = dynamic_cast<TField*>(Source))
    AssignField(Field);
  else
    TPersistent::Assign(Source);
}

void TParam::AssignParam(const TParam* Param) {
  if (Param == nullptr || Param == this) return;
  FDataType = Param->FDataType;
  if (Param->FNull) {
    Clear();
  } else {
    FData = Param->FData;
    FNull = false;
  }
  FBound = Param->FBound;
  FName = Param->FName;
  // The source's direction is taken only when this parameter has none.
  if (FParamType == ptUnknown) FParamType = Param->FParamType;
}

void TParam::AssignField(TField* Field) {
  if (Field == nullptr) return;
  // The field name is copied here; AssignFieldValue on its own keeps the current name.
  FName = Field->FieldName();
  AssignFieldValue(Field, Field->Value());
}

void TParam::AssignFieldValue(TField* Field, const Variant& Value) {
  if (Field == nullptr) return;
  FDataType = Field->DataType();
  if (VarIsNull(Value) || VarIsEmpty(Value)) {
    Clear();
  } else {
    FData = Value;
    FNull = false;
  }
  // A NULL field value still marks the parameter as bound, unlike SetValue with Empty.
  FBound = true;
}

// TParams -----------------------------------------------------------------

TParam* TParams::Items(int32_t Index) const {
  // The test is done on int32_t before the size_t cast, so a negative index is caught and not
  // wrapped.
  if (Index < 0 || Index >= Count()) throw EListError(Format("List index out of bounds (%d)", Index));
  return FItems[static_cast<size_t>(Index)];
}

TParam* TParams::CreateParam(TFieldType FldType, const std::string& ParamName, TParamType ParamType) {
  // The constructor calls AddParam, so the list owns the new parameter before it is named and
  // typed.
  auto* Param = new TParam(this, ParamType);
  Param->FName = ParamName;
  Param->FDataType = FldType;
  return Param;
}

void TParams::AddParam(TParam* Value) {
  // Adding to the same list again does nothing, so FItems never gets a duplicate pointer.
  if (Value->FParams == this) return;
  // The parameter leaves its former list first, so only one list ever owns it.
  if (Value->FParams != nullptr) Value->FParams->RemoveParam(Value);
  FItems.push_back(Value);
  Value->FParams = this;
}

void TParams::RemoveParam(TParam* Value) {
  // Every copy of the pointer is erased, and the caller now owns Value.
  std::erase(FItems, Value);
  Value->FParams = nullptr;
}

// Each delete runs ~TParam, which erases that pointer from FItems, so the loop ends once all items
// are freed.
void TParams::Clear() {
  while (!FItems.empty()) delete FItems.back();
}

// This is a linear scan; with duplicate names, the first match in list order wins.
TParam* TParams::FindParam(const std::string& Value) const {
  for (TParam* Param : FItems)
    if (AnsiSameText(Param->Name(), Value)) return Param;
  return nullptr;
}

TParam* TParams::ParamByName(const std::string& Value) const {
  TParam* Param = FindParam(Value);
  // When no parameter is found, DatabaseErrorFmt raises, so the return is reached only with a
  // found parameter.
  if (Param == nullptr) DatabaseErrorFmt(SParameterNotFound, nullptr, Value);
  return Param;
}

void TParams::Assign(TPersistent* Source) {
  auto* Params = dynamic_cast<TParams*>(Source);
  if (Params == nullptr) {
    TPersistent::Assign(Source);
    return;
  }
  // Without this return, Clear would free the source's own items before they were copied.
  if (Params == this) return;
  Clear();
  // Each new parameter starts as ptUnknown, so AssignParam also takes the source's direction.
  for (const TParam* Param : Params->FItems) (new TParam(this))->AssignParam(Param);
}

void TParams::AssignValues(const TParams* Value) {
  if (Value == nullptr) return;
  // Unmatched names are skipped on both sides. AssignParam also copies the name, so a case-only
  // difference takes the source's spelling.
  for (const TParam* Param : Value->FItems)
    if (TParam* Own = FindParam(Param->Name())) Own->AssignParam(Param);
}

bool TParams::IsEqual(const TParams* Value) const {
  // Parameters are compared by position, so the same parameters in a different order are unequal.
  if (Value == nullptr || Value->Count() != Count()) return false;
  for (size_t I = 0; I < FItems.size(); ++I) {
    const TParam* A = FItems[I];
    const TParam* B = Value->FItems[I];
    // Values are compared only when both sides are non-NULL; the IsNull test before it already
    // rejects a mismatch in nullness.
    if (A->Name() != B->Name() || A->DataType() != B->DataType() || A->ParamType() != B->ParamType() ||
        A->IsNull() != B->IsNull() || (!A->IsNull() && !(A->Value() == B->Value())))
      return false;
  }
  return true;
}

}  // namespace vcl
