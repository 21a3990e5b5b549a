/*
 * Keeps a dataset's index definitions in an owned list, with lookup by position or by
 * case-insensitive name. Add refuses a name already in use and raises through the dataset's error
 * routine. AddIndexDef appends a blank definition without any name check.
 */
#include "db/DB.IndexDefs.h"

#include "db/DB.Consts.h"
#include "db/DB.DataSet.h"
#include "db/DB.Error.h"
#include "rtl/StrUtils.h"

namespace vcl {

using namespace dbconsts;

TIndexDef* TIndexDefs::Items(int32_t Index) const {
  if (Index < 0 || Index >= Count()) DatabaseError(SIndexOutOfRange, FDataSet);
  return FItems[static_cast<size_t>(Index)].get();
}

TIndexDef* TIndexDefs::AddIndexDef() {
  FItems.push_back(std::make_unique<TIndexDef>());
  return FItems.back().get();
}

TIndexDef* TIndexDefs::Add(const std::string& Name, const std::string& Fields, TIndexOptions Options) {
  // Empty names skip the check, so any number of unnamed indexes may be added.
  if (!Name.empty() && IndexOf(Name) >= 0)
    DatabaseErrorFmt(SDuplicateName, FDataSet, Name, std::string("TIndexDefs"));
  FItems.push_back(std::make_unique<TIndexDef>(Name, Fields, Options));
  return FItems.back().get();
}

int32_t TIndexDefs::IndexOf(const std::string& Name) const {
  for (size_t I = 0; I < FItems.size(); ++I)
    if (AnsiSameText(FItems[I]->Name(), Name)) return static_cast<int32_t>(I);
  return -1;
}

TIndexDef* TIndexDefs::Find(const std::string& Name) const {
  const int32_t Index = IndexOf(Name);
  // The error raises, so the lookup below only runs with a valid index.
  if (Index < 0) DatabaseErrorFmt(SIndexNotFound, FDataSet, Name);
  return FItems[static_cast<size_t>(Index)].get();
}

}  // namespace vcl
