// A parameter of a command: its kind and its value as the statement takes
// it and gives it back.
#pragma once

#include "dbx/Types.h"
#include "driver/dbxvdb.DataItem.h"
#include "rtl/Variants.h"

namespace vdb {

class TSQLParamVDB final : public TSQLDataItemVDB {
 public:
  using TSQLDataItemVDB::TSQLDataItemVDB;

  bool IsNull() const override { return vcl::VarIsNull(FValue); }
  // An output or result parameter takes no value in the call; an input or
  // input/output one does.
  bool IsOutput() const { return FParamType == dbx::ptOutput || FParamType == dbx::ptResult; }
  bool ReturnsValue() const { return IsOutput() || FParamType == dbx::ptInputOutput; }

  vcl::Variant FValue = vcl::Null();
  dbx::TSTMTParamType FParamType = dbx::ptUnknown;  // as the last setParameter gave it
};

}  // namespace vdb
