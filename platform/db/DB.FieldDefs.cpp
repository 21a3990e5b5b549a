/*
 * Keeps a dataset's column descriptions in an owned list and turns each description into a field
 * object. TFieldDefs holds its TFieldDef entries through unique_ptr, and each definition points
 * back to its list, so its position, the duplicate-name check and the dataset it attaches fields
 * to all come from that list. CreateField picks a field class for the data type through NewField,
 * applies Size only to sized types, then names the field and binds it to the dataset. Update fills
 * the list from the dataset once, and again only after SetUpdated(false).
 */
#include "db/DB.FieldDefs.h"

#include <functional>

#include "db/DB.BinaryFields.h"
#include "db/DB.BlobFields.h"
#include "db/DB.BooleanField.h"
#include "db/DB.Consts.h"
#include "db/DB.DataSet.h"
#include "db/DB.DateTimeFields.h"
#include "db/DB.Error.h"
#include "db/DB.NumericFields.h"
#include "db/DB.StringField.h"
#include "rtl/StrUtils.h"

namespace vcl {

using namespace dbconsts;

namespace {

// The field class that serves a field type, or nullptr.
TField* NewField(TFieldType Type, TComponent* Owner) {
  // Several types share a class and differ only by a flag or the recorded blob type; ftUnknown and
  // any type not listed fall to nullptr.
  switch (Type) {
    case ftString:
    case ftFixedChar: {
      auto* Field = new TStringField(Owner);
      Field->SetFixedChar(Type == ftFixedChar);
      return Field;
    }
    case ftSmallint: return new TSmallintField(Owner);
    case ftInteger: return new TIntegerField(Owner);
    case ftWord: return new TWordField(Owner);
    case ftAutoInc: return new TAutoIncField(Owner);
    case ftLargeint: return new TLargeintField(Owner);
    case ftFloat: return new TFloatField(Owner);
    case ftCurrency: return new TCurrencyField(Owner);
    case ftBoolean: return new TBooleanField(Owner);
    case ftDate: return new TDateField(Owner);
    case ftTime: return new TTimeField(Owner);
    case ftDateTime: return new TDateTimeField(Owner);
    case ftBytes: return new TBytesField(Owner);
    case ftVarBytes: return new TVarBytesField(Owner);
    case ftMemo:
    case ftFmtMemo: {
      auto* Field = new TMemoField(Owner);
      Field->SetBlobType(Type);
      return Field;
    }
    case ftGraphic: return new TGraphicField(Owner);
    case ftBlob:
    case ftParadoxOle:
    case ftDBaseOle:
    case ftTypedBinary: {
      auto* Field = new TBlobField(Owner);
      Field->SetBlobType(Type);
      return Field;
    }
    default: return nullptr;
  }
}

// Only these types take the definition's Size; every other field keeps the size its own class
// gives it.
bool IsSized(TFieldType Type) {
  return Type == ftString || Type == ftFixedChar || Type == ftBytes || Type == ftVarBytes || IsBlobType(Type);
}

}  // namespace

int32_t TFieldDef::Index() const {
  for (int32_t I = 0; I < FOwner->Count(); ++I)
    if (FOwner->Items(I) == this) return I;
  return -1;
}

void TFieldDef::SetName(const std::string& Value) {
  for (int32_t I = 0; I < FOwner->Count(); ++I) {
    const TFieldDef* Other = FOwner->Items(I);
    // The definition's own entry is skipped, so renaming to the same name in another case passes.
    // An empty name skips the check, so several unnamed definitions from AddFieldDef may coexist.
    // On a clash the error raises before FName is touched.
    if (Other != this && !Value.empty() && AnsiSameText(Other->Name(), Value))
      DatabaseErrorFmt(SDuplicateName, FOwner->DataSet(), Value, std::string("TFieldDefs"));
  }
  FName = Value;
}

TField* TFieldDef::CreateField(TComponent* Owner) {
  TField* Field = NewField(FDataType, Owner);
  if (Field == nullptr) DatabaseErrorFmt(SUnknownFieldType, FOwner->DataSet(), FName);
  // A throw from any setter frees the half-built field and rethrows, so the caller never receives
  // it.
  try {
    if (IsSized(FDataType)) Field->SetSize(FSize);
    Field->SetFieldName(FName);
    Field->SetRequired(FRequired);
    Field->SetDataSet(FOwner->DataSet());
  } catch (...) {
    delete Field;
    throw;
  }
  return Field;
}

TFieldDef* TFieldDefs::Items(int32_t Index) const {
  if (Index < 0 || Index >= Count()) DatabaseError(SFieldIndexError, FDataSet);
  return FItems[static_cast<size_t>(Index)].get();
}

TFieldDef* TFieldDefs::AddFieldDef() {
  FItems.push_back(std::make_unique<TFieldDef>(this));
  // The numbering happens after push_back, so with two definitions present the new one gets
  // FieldNo 3. Delete does not renumber the rest.
  FItems.back()->SetFieldNo(Count());
  return FItems.back().get();
}

TFieldDef* TFieldDefs::Add(const std::string& Name, TFieldType DataType, int32_t Size, bool Required) {
  // The name is checked before anything is appended, so a refused name leaves the list unchanged.
  // SetName alone would raise only after an empty entry had already been added.
  if (IndexOf(Name) >= 0) DatabaseErrorFmt(SDuplicateName, FDataSet, Name, std::string("TFieldDefs"));
  TFieldDef* Def = AddFieldDef();
  Def->SetName(Name);
  Def->SetDataType(DataType);
  Def->SetSize(Size);
  Def->SetRequired(Required);
  return Def;
}

void TFieldDefs::Delete(int32_t Index) {
  // Items is called only for its bounds check, which raises before erase can run on a bad index.
  Items(Index);
  FItems.erase(FItems.begin() + Index);
}

void TFieldDefs::Clear() { FItems.clear(); }

int32_t TFieldDefs::IndexOf(const std::string& Name) const {
  for (size_t I = 0; I < FItems.size(); ++I)
    if (AnsiSameText(FItems[I]->Name(), Name)) return static_cast<int32_t>(I);
  return -1;
}

TFieldDef* TFieldDefs::Find(const std::string& Name) const {
  const int32_t Index = IndexOf(Name);
  if (Index < 0) DatabaseErrorFmt(SFieldNotFound, FDataSet, Name);
  return FItems[static_cast<size_t>(Index)].get();
}

// FUpdated is set only after InitFieldDefs returns, so a throw there leaves the next Update to try
// again.
void TFieldDefs::Update() {
  if (FUpdated) return;
  FDataSet->InitFieldDefs();
  FUpdated = true;
}

}  // namespace vcl
