// A named, typed item of a command: a result column or a parameter.
#pragma once

#include <string>

#include "core/VdbBase.Types.h"

namespace vdb {

class TSQLItemsVDB;

// An item created with an owner list belongs to it: it adds itself on
// construction and removes itself when destroyed.
class TSQLDataItemVDB {
 public:
  TSQLDataItemVDB(TSQLItemsVDB* AOwner, const std::string& AName);
  virtual ~TSQLDataItemVDB();
  TSQLDataItemVDB(const TSQLDataItemVDB&) = delete;
  TSQLDataItemVDB& operator=(const TSQLDataItemVDB&) = delete;

  virtual bool IsNull() const = 0;

  const std::string& Name() const { return FName; }
  void SetName(const std::string& Value) { FName = Value; }
  TVantorFieldTypes DataType() const { return FDataType; }
  void SetDataType(TVantorFieldTypes Value) { FDataType = Value; }

 private:
  TSQLItemsVDB* FOwner;
  std::string FName;
  TVantorFieldTypes FDataType = vtUnknown;
};

}  // namespace vdb
