// TVantorIndexDef and TVantorIndexDefs.
#include "core/VdbBasDS.IndexDef.h"

#include <algorithm>

namespace vdb {

// Creating an item with an owner appends it to the owner's FItems, which from then on owns it.
TVantorIndexDef::TVantorIndexDef(TVantorIndexDefs* AOwner, const std::string& AFieldName, bool ADescending)
    : FOwner(AOwner), FFieldName(AFieldName), FDescending(ADescending) {
  if (FOwner != nullptr) FOwner->FItems.push_back(this);
}

// Unlinking from the owner here lets an item be deleted directly without leaving a dangling
// pointer in FItems; Clear relies on this.
TVantorIndexDef::~TVantorIndexDef() {
  if (FOwner == nullptr) return;
  auto& Items = FOwner->FItems;
  const auto It = std::find(Items.begin(), Items.end(), this);
  if (It != Items.end()) Items.erase(It);
}

TVantorIndexDefs::TVantorIndexDefs(vcl::TDataSet* ADataSet) : FDataSet(ADataSet) {}

TVantorIndexDefs::~TVantorIndexDefs() { Clear(); }

TVantorIndexDef* TVantorIndexDefs::Add(const std::string& FieldName, bool Descending) {
  // The field is looked up first, so that an unknown name adds nothing.
  vcl::TField* Field = FDataSet != nullptr ? FDataSet->FieldByName(FieldName) : nullptr;
  // Reserving first means that once the item exists and is linked, the push_back below cannot
  // reallocate and throw, so FFields stays parallel to FItems.
  if (FDataSet != nullptr) FFields.reserve(FFields.size() + 1);
  auto* Item = new TVantorIndexDef(this, FieldName, Descending);
  if (FDataSet != nullptr) FFields.push_back(Field);
  return Item;
}

void TVantorIndexDefs::Clear() {
  // Each delete removes the last element through the destructor, so the loop shrinks FItems until
  // it is empty.
  FFields.clear();
  while (!FItems.empty()) delete FItems.back();  // the destructor unlinks it
}

}  // namespace vdb
