// TDataSet: field definitions, fields and their binding, calculated and
// lookup fields, field values by name.
#include <algorithm>

#include "db/DB.Consts.h"
#include "db/DB.DataSet.h"
#include "db/DB.Error.h"
#include "db/DB.Field.h"
#include "rtl/StrUtils.h"

namespace vcl {

using namespace dbconsts;

TField* TDataSet::Fields(int32_t Index) const { return FFields->Fields(Index); }

// FindField answers null for an unknown name, and DatabaseErrorFmt then raises, so callers never
// get null back.
TField* TDataSet::FieldByName(const std::string& FieldName) const {
  TField* Field = FFields->FindField(FieldName);
  if (Field == nullptr) DatabaseErrorFmt(SFieldNotFound, this, FieldName);
  return Field;
}

// Each pass takes the text from Pos up to the next ';' or the end, trims it and looks it up. For
// "A; B" (size 4), the first pass has Pos 0 and End 1, giving "A". The second has Pos 2 and End 4,
// giving " B", which trims to "B". Pos then becomes 5 and the loop stops.
void TDataSet::GetFieldList(std::vector<TField*>& List, const std::string& FieldNames) const {
  std::vector<TField*> Found;
  size_t Pos = 0;
  do {
    // find answers npos after the last separator, and min clamps it to the size, so End - Pos
    // never reaches past the string.
    const size_t End = std::min(FieldNames.find(';', Pos), FieldNames.size());
    Found.push_back(FieldByName(Trim(std::string_view(FieldNames).substr(Pos, End - Pos))));
    // After the last name Pos is size + 1, which ends the loop. A trailing ';' leaves Pos equal to
    // size, so one more empty name is looked up and raises.
    Pos = End + 1;
  } while (Pos <= FieldNames.size());
  // Names are gathered in Found and appended only here, so a name that raises leaves List
  // unchanged.
  List.insert(List.end(), Found.begin(), Found.end());
}

// Names come from the live fields when there are any. Otherwise the definitions are refreshed by
// Update and their names are used.
void TDataSet::GetFieldNames(std::vector<std::string>& List) {
  if (FFields->Count() > 0) {
    for (int32_t I = 0; I < FFields->Count(); ++I) List.push_back(FFields->Fields(I)->FieldName());
    return;
  }
  FFieldDefs->Update();
  for (int32_t I = 0; I < FFieldDefs->Count(); ++I) List.push_back(FFieldDefs->Items(I)->Name());
}

Variant TDataSet::FieldValues(const std::string& FieldName) {
  // A name without ';' skips the list and the array and answers the field's own value.
  if (FieldName.find(';') == std::string::npos) return FieldByName(FieldName)->Value();
  std::vector<TField*> List;
  GetFieldList(List, FieldName);
  // The result is an array with bounds 0..n-1 of Variants, holding the values in the order the
  // names were given. Two names give bounds 0..1.
  Variant Result = VarArrayCreate(0, static_cast<int32_t>(List.size()) - 1, varVariant);
  for (size_t I = 0; I < List.size(); ++I) Result.PutElement(List[I]->Value(), static_cast<int32_t>(I));
  return Result;
}

void TDataSet::SetFieldValues(const std::string& FieldName, const Variant& Value) {
  if (FieldName.find(';') == std::string::npos) {
    FieldByName(FieldName)->SetValue(Value);
    return;
  }
  std::vector<TField*> List;
  GetFieldList(List, FieldName);
  // Value must be an array whose first dimension has exactly one element per named field. For
  // "A;B", bounds 1..2 pass (2 - 1 + 1 = 2), while a lone scalar raises.
  if (!VarIsArray(Value) || VarArrayHighBound(Value, 1) - VarArrayLowBound(Value, 1) + 1 !=
                                static_cast<int32_t>(List.size()))
    DatabaseErrorFmt(SFieldValueError, this, FieldName);
  // The low bound need not be zero. With bounds 1..2, element 1 goes to A and element 2 to B.
  const int32_t Low = VarArrayLowBound(Value, 1);
  for (size_t I = 0; I < List.size(); ++I) List[I]->SetValue(Value.GetElement(Low + static_cast<int32_t>(I)));
}

void TDataSet::CreateFields() {
  for (int32_t I = 0; I < FFieldDefs->Count(); ++I) {
    TFieldDef* Def = FFieldDefs->Items(I);
    // Definitions of unknown type get no field.
    if (Def->DataType() != ftUnknown) Def->CreateField(this);
  }
}

void TDataSet::DestroyFields() { FFields->Clear(); }

void TDataSet::BindFields(bool Binding) {
  // Both counters restart at zero on every call, so unbinding also leaves them zero.
  FCalcFieldsSize = 0;
  FBlobFieldCount = 0;
  try {
    for (int32_t I = 0; I < FFields->Count(); ++I) {
      TField* Field = FFields->Fields(I);
      if (!Binding) {
        Field->FFieldNo = 0;
      } else if (Field->FieldKind() == fkCalculated || Field->FieldKind() == fkLookup) {
        // A lookup field needs its key fields, lookup dataset, lookup keys and result field before
        // it can bind.
        if (Field->FieldKind() == fkLookup &&
            (Field->KeyFields().empty() || Field->LookupDataSet() == nullptr ||
             Field->LookupKeyFields().empty() || Field->LookupResultField().empty()))
          DatabaseErrorFmt(SLookupInfoError, this, Field->DisplayName());
        // -1 marks fields with no cursor column. Their values sit in the calculated area at
        // FOffset. With DataSize 4 and 8, two such fields get offsets 0 and 5 and a total of 14.
        Field->FFieldNo = -1;
        Field->FOffset = FCalcFieldsSize;
        // A flag byte, then the value.
        FCalcFieldsSize += Field->DataSize() + 1;
      } else {
        const int32_t Index = FFieldDefs->IndexOf(Field->FieldName());
        if (Index < 0) DatabaseErrorFmt(SFieldNotFound, this, Field->DisplayName());
        const TFieldDef* Def = FFieldDefs->Items(Index);
        if (Def->DataType() != Field->DataType())
          DatabaseErrorFmt(SFieldTypeMismatch, this, Field->DisplayName(), FieldTypeName(Field->DataType()),
                           FieldTypeName(Def->DataType()));
        // Blob fields take their size from the definition. FOffset numbers them 0, 1, 2, … in
        // field order, and FBlobFieldCount ends as their count.
        if (Field->IsBlob()) {
          Field->FSize = Def->Size();
          Field->FOffset = FBlobFieldCount++;
        } else if (Def->Size() != Field->Size()) {
          // A wider column would be copied over the field's buffer.
          DatabaseErrorFmt(SFieldSizeMismatch, this, Field->DisplayName(), Field->Size(), Def->Size());
        }
        // Data fields bind to the definition's column number.
        Field->FFieldNo = Def->FieldNo();
      }
      Field->Bind(Binding);
    }
  } catch (...) {
    // On any failure every field is left unbound and both counters are zeroed before the error
    // goes on.
    for (int32_t I = 0; I < FFields->Count(); ++I) FFields->Fields(I)->FFieldNo = 0;
    FCalcFieldsSize = 0;
    FBlobFieldCount = 0;
    throw;
  }
}

void TDataSet::GetCalcFields(uint8_t* Buffer) {
  // No calculated area means no calculated or lookup fields are bound, so nothing is run.
  if (FCalcFieldsSize == 0) return;
  // The saved state is put back both after an error and after success.
  const TDataSetState SaveState = FState;
  FState = dsCalcFields;
  try {
    CalculateFields(Buffer);
  } catch (...) {
    FState = SaveState;
    throw;
  }
  FState = SaveState;
}

void TDataSet::CalculateFields(uint8_t* Buffer) {
  FCalcBuffer = Buffer;
  // In dsInternalCalc only the OnCalcFields event runs. In every other state the calculated area
  // is cleared and lookup values are fetched anew first.
  if (FState != dsInternalCalc) {
    ClearCalcFields(Buffer);
    for (int32_t I = 0; I < FFields->Count(); ++I) {
      TField* Field = FFields->Fields(I);
      if (Field->FieldKind() == fkLookup) Field->CalcLookupValue();
    }
  }
  DoOnCalcFields();
}

void TDataSet::DoOnCalcFields() {
  if (OnCalcFields) OnCalcFields(this);
}

void TDataSet::UpdateCalcFields(TField* Field) {
  // Recalculation follows only changes to data fields, only when AutoCalcFields is on and
  // calculated fields exist, and never while editing keys.
  if (FState != dsSetKey && FCalcFieldsSize != 0 && FAutoCalcFields && Field->FieldKind() == fkData)
    CalculateFields(ActiveBuffer());
}

int32_t TDataSet::Translate(const char* Src, char* Dest, bool /*ToOem*/) {
  // A null Src answers 0 and writes nothing.
  if (Src == nullptr) return 0;
  const size_t Length = std::char_traits<char>::length(Src);
  // The copy includes the terminator. In place (Src == Dest) nothing is copied and only the length
  // is answered.
  if (Src != Dest) std::copy(Src, Src + Length + 1, Dest);
  return static_cast<int32_t>(Length);
}

std::unique_ptr<TStream> TDataSet::CreateBlobStream(TField* Field, TBlobStreamMode /*Mode*/) {
  // A missing or non-blob field raises SNotABlob. A blob field reaches the unsupported-capability
  // error.
  if (Field == nullptr || !Field->IsBlob()) DatabaseErrorFmt(SNotABlob, this, Field ? Field->DisplayName() : "");
  DatabaseError(SCapabilityNotSupported, this);
}

}  // namespace vcl
