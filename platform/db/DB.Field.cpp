/*
 * Keeps a field in its dataset's field list and guards renaming, resizing and kind changes while
 * that dataset is open. Reads go through GetData, which answers the value under validation while
 * OnValidate runs and otherwise asks the dataset's GetFieldData. Writes go through SetData, which
 * checks the dataset's state and the read-only rules before SetFieldData. The base typed getters
 * and setters raise access errors, so subclasses override the ones their type supports.
 */
#include "db/DB.Field.h"

#include <cstring>

#include "db/DB.Consts.h"
#include "db/DB.DataSet.h"
#include "db/DB.Error.h"
#include "rtl/StrUtils.h"

namespace vcl {

using namespace dbconsts;

TField::TField(TComponent* AOwner) : TComponent(AOwner) {}

TField::~TField() {
  if (FDataSet != nullptr) FDataSet->FFields->Remove(this);
}

void TField::SetDataSet(TDataSet* Value) {
  if (Value == FDataSet) return;
  // Both the old and the new dataset must be inactive, and the duplicate-name check runs before
  // anything changes, so a raise leaves the field where it was.
  if (FDataSet != nullptr) FDataSet->CheckInactive();
  if (Value != nullptr) {
    Value->CheckInactive();
    if (!FFieldName.empty() && Value->FindField(FFieldName) != nullptr)
      DatabaseErrorFmt(SDuplicateFieldName, Value, DisplayName());
  }
  if (FDataSet != nullptr) {
    FDataSet->FFields->Remove(this);
    // Each dataset hears deFieldListChange after its own list has changed.
    FDataSet->DataEvent(deFieldListChange, 0);
  }
  FDataSet = Value;
  if (Value != nullptr) {
    Value->FFields->Add(this);
    Value->DataEvent(deFieldListChange, 0);
  }
}

int32_t TField::Index() const { return FDataSet == nullptr ? -1 : FDataSet->FFields->IndexOf(this); }

void TField::SetFieldName(const std::string& Value) {
  // The comparison ignores case, so renaming "Name" to "NAME" skips both checks, even on an open
  // dataset; without a dataset any name is taken.
  if (FDataSet != nullptr && !AnsiSameText(Value, FFieldName)) {
    FDataSet->CheckInactive();
    if (FDataSet->FindField(Value) != nullptr) DatabaseErrorFmt(SDuplicateFieldName, FDataSet, Value);
  }
  FFieldName = Value;
}

void TField::SetFieldKind(TFieldKind Value) {
  if (FFieldKind == Value) return;
  if (FDataSet != nullptr) FDataSet->CheckInactive();
  FFieldKind = Value;
}

void TField::SetSize(int32_t Value) {
  if (FDataSet != nullptr) FDataSet->CheckInactive();
  // The base class accepts only 0, and the size is stored only after the check passes.
  CheckTypeSize(Value);
  FSize = Value;
}

void TField::CheckTypeSize(int32_t Value) {
  if (Value != 0) DatabaseError(SInvalidFieldSize, FDataSet);
}

void TField::Bind(bool /*Binding*/) {}

void TField::SetLookupDataSet(TDataSet* Value) {
  if (Value == FLookupDataSet) return;
  if (FLookupDataSet != nullptr) FLookupDataSet->RemoveFreeNotification(this);
  FLookupDataSet = Value;
  // Registering the free notification lets Notification clear FLookupDataSet when the lookup
  // dataset is removed.
  if (Value != nullptr) Value->FreeNotification(this);
}

void TField::Notification(TComponent* AComponent, TOperation Operation) {
  TComponent::Notification(AComponent, Operation);
  if (Operation == opRemove && AComponent == FLookupDataSet) FLookupDataSet = nullptr;
}

uint8_t* TField::ValueBuffer() {
  // The buffer is at least 1 byte, so data() is usable when DataSize is 0; it is zeroed again only
  // when the size changes, for example to 4 for a date field.
  const size_t Size = static_cast<size_t>(std::max(DataSize(), 1));
  if (FValueBuffer.size() != Size) FValueBuffer.assign(Size, 0);
  return FValueBuffer.data();
}

Variant TField::OldValue() {
  if (FDataSet == nullptr) DatabaseErrorFmt(SDataSetMissing, nullptr, DisplayName());
  // State is restored on both paths, so a failing read never leaves the dataset in dsOldValue.
  const TDataSetState Saved = FDataSet->SetTempState(dsOldValue);
  Variant Result;
  try {
    Result = GetAsVariant();
  } catch (...) {
    FDataSet->RestoreState(Saved);
    throw;
  }
  FDataSet->RestoreState(Saved);
  return Result;
}

bool TField::GetData(void* Buffer) {
  if (FDataSet == nullptr) DatabaseErrorFmt(SDataSetMissing, nullptr, DisplayName());
  if (FValidating) {
    // A null validate buffer means the new value is NULL.
    if (FValidateBuffer == nullptr) return false;
    if (Buffer != nullptr) std::memcpy(Buffer, FValidateBuffer, static_cast<size_t>(DataSize()));
    return true;
  }
  return FDataSet->GetFieldData(this, Buffer);
}

void TField::SetData(const void* Buffer) {
  if (FDataSet == nullptr) DatabaseErrorFmt(SDataSetMissing, nullptr, DisplayName());
  const TDataSetState State = FDataSet->State();
  if (!dsWriteModes.Contains(State)) DatabaseError(SNotEditing, FDataSet);
  // Only data fields get these checks; calculated and lookup fields skip them.
  if (FFieldKind == fkData) {
    // Data fields are not calculated; read-only ones are still written
    // as search keys and filter values.
    if (State == dsCalcFields) DatabaseError(SNotEditing, FDataSet);
    if (FReadOnly && State != dsSetKey && State != dsFilter)
      DatabaseErrorFmt(SFieldReadOnly, FDataSet, DisplayName());
  }
  FDataSet->SetFieldData(this, Buffer);
}

void TField::Validate(const void* Buffer) {
  if (!OnValidate) return;
  // While this is set, GetData answers this buffer, so OnValidate sees the new value; both are
  // reset on success and on a raise.
  FValidateBuffer = Buffer;
  FValidating = true;
  try {
    OnValidate(this);
  } catch (...) {
    FValidating = false;
    FValidateBuffer = nullptr;
    throw;
  }
  FValidating = false;
  FValidateBuffer = nullptr;
}

// A null buffer only asks whether there is a value.
bool TField::IsNull() { return !GetData(nullptr); }

void TField::SetAsVariant(const Variant& V) {
  if (VarIsNull(V) || VarIsEmpty(V))
    Clear();
  else
    SetVarValue(V);
}

void TField::AccessError(const std::string& TypeName) const {
  DatabaseErrorFmt(SFieldAccessError, nullptr, DisplayName(), TypeName);
}

void TField::ValueError() const { DatabaseErrorFmt(SFieldValueError, nullptr, DisplayName()); }

void TField::RangeError(const std::string& Value, const std::string& Min, const std::string& Max) const {
  DatabaseErrorFmt(SFieldRangeError, nullptr, Value, DisplayName(), Min, Max);
}

std::string TField::GetAsString() { AccessError("String"); }
int32_t TField::GetAsInteger() { AccessError("Integer"); }
double TField::GetAsFloat() { AccessError("Float"); }
// Currency access falls back to the float getter and setter, so a subclass supporting Float gets
// Currency too.
Currency TField::GetAsCurrency() { return Currency::FromDouble(GetAsFloat()); }
bool TField::GetAsBoolean() { AccessError("Boolean"); }
TDateTime TField::GetAsDateTime() { AccessError("DateTime"); }
Variant TField::GetAsVariant() { AccessError("Variant"); }
void TField::SetAsString(const std::string& /*Value*/) { AccessError("String"); }
void TField::SetAsInteger(int32_t /*Value*/) { AccessError("Integer"); }
void TField::SetAsFloat(double /*Value*/) { AccessError("Float"); }
void TField::SetAsCurrency(Currency Value) { SetAsFloat(Value.ToDouble()); }
void TField::SetAsBoolean(bool /*Value*/) { AccessError("Boolean"); }
void TField::SetAsDateTime(TDateTime /*Value*/) { AccessError("DateTime"); }
void TField::SetVarValue(const Variant& /*Value*/) { AccessError("Variant"); }

void TField::CalcLookupValue() {
  // Without an active lookup dataset the field keeps its value; otherwise a Null answer clears it
  // through SetAsVariant.
  if (FLookupDataSet == nullptr || !FLookupDataSet->Active()) return;
  SetAsVariant(FLookupDataSet->Lookup(FLookupKeyFields, FDataSet->FieldValues(FKeyFields), FLookupResultField));
}

}  // namespace vcl
