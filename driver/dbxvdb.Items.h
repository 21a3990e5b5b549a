// The column or parameter items of a command, owned by the list.
#pragma once

#include <cstdint>
#include <vector>

#include "driver/dbxvdb.DataItem.h"

namespace vdb {

class TSQLItemsVDB {
 public:
  TSQLItemsVDB() = default;
  ~TSQLItemsVDB() { Clear(); }
  TSQLItemsVDB(const TSQLItemsVDB&) = delete;
  TSQLItemsVDB& operator=(const TSQLItemsVDB&) = delete;

  int32_t Count() const { return static_cast<int32_t>(FList.size()); }
  // Null for an index outside 0 .. Count - 1.
  TSQLDataItemVDB* GetItem(int32_t Index) const {
    return Index >= 0 && Index < Count() ? FList[static_cast<size_t>(Index)] : nullptr;
  }
  // Frees the items, last first.
  void Clear() {
    while (!FList.empty()) delete FList.back();
  }

 private:
  friend class TSQLDataItemVDB;
  void Add(TSQLDataItemVDB* Item) { FList.push_back(Item); }
  void Remove(TSQLDataItemVDB* Item) { std::erase(FList, Item); }

  std::vector<TSQLDataItemVDB*> FList;
};

}  // namespace vdb
