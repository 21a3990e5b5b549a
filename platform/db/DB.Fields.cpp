/*
 * Keeps a dataset's fields as raw pointers in field order, with lookup by position, pointer,
 * case-insensitive name or column number. TField, as a friend, enters and leaves the list through
 * Add and Remove. Clear, which the destructor also runs, deletes every field still listed.
 */
#include "db/DB.Fields.h"

#include <algorithm>

#include "db/DB.Consts.h"
#include "db/DB.DataSet.h"
#include "db/DB.Error.h"
#include "db/DB.Field.h"
#include "rtl/StrUtils.h"

namespace vcl {

using namespace dbconsts;

TFields::~TFields() { Clear(); }

TField* TFields::Fields(int32_t Index) const {
  if (Index < 0 || Index >= Count()) DatabaseError(SFieldIndexError, FDataSet);
  return FList[static_cast<size_t>(Index)];
}

int32_t TFields::IndexOf(const TField* Field) const {
  auto It = std::find(FList.begin(), FList.end(), Field);
  return It == FList.end() ? -1 : static_cast<int32_t>(It - FList.begin());
}

TField* TFields::FindField(const std::string& FieldName) const {
  for (TField* Field : FList)
    if (AnsiSameText(Field->FieldName(), FieldName)) return Field;
  return nullptr;
}

TField* TFields::FieldByName(const std::string& FieldName) const {
  TField* Field = FindField(FieldName);
  if (Field == nullptr) DatabaseErrorFmt(SFieldNotFound, FDataSet, FieldName);
  return Field;
}

// The first field with that column number wins; calculated or unbound fields whose number matches
// nothing are never returned.
TField* TFields::FieldByNumber(int32_t FieldNo) const {
  for (TField* Field : FList)
    if (Field->FieldNo() == FieldNo) return Field;
  return nullptr;
}

void TFields::Clear() {
  while (!FList.empty()) {
    TField* Field = FList.back();
    FList.pop_back();
    // Each field is taken off the list and has its dataset pointer cleared before delete, so while
    // it is destroyed the list no longer holds it and it no longer refers to this dataset.
    Field->FDataSet = nullptr;
    delete Field;
  }
}

void TFields::Add(TField* Field) { FList.push_back(Field); }

// Removes every occurrence of the pointer; a field not in the list leaves it unchanged.
void TFields::Remove(TField* Field) { std::erase(FList, Field); }

}  // namespace vcl
