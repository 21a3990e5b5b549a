/*
 * Keeps owner lists in step with item lifetimes: deleting an item removes it from its list, which
 * lets the list's Clear loop end.
 */
#include "driver/dbxvdb.DataItem.h"

#include "driver/dbxvdb.Items.h"

namespace vdb {

TSQLDataItemVDB::TSQLDataItemVDB(TSQLItemsVDB* AOwner, const std::string& AName) : FOwner(AOwner), FName(AName) {
  if (FOwner != nullptr) FOwner->Add(this);
}

TSQLDataItemVDB::~TSQLDataItemVDB() {
  if (FOwner != nullptr) FOwner->Remove(this);
}

}  // namespace vdb
