// A result column of a command's cursor: its description for the
// framework and where its value lives in the statement's current row.
#pragma once

#include <cstdint>

#include "core/VdbBase.BlobStream.h"
#include "driver/dbxvdb.DataItem.h"

namespace vdb {

class TSQLColumnVDB final : public TSQLDataItemVDB {
 public:
  using TSQLDataItemVDB::TSQLDataItemVDB;

  // No indicator, or an indicator of -1.
  bool IsNull() const override;

  uint16_t FLogType = 0;
  uint16_t FSubType = 0;
  uint32_t FLength = 0;     // bytes a value takes in the framework's buffer
  int16_t FPrecision = 0;
  int16_t FScale = 0;
  uint16_t FReserved = 0;
  const uint8_t* FData = nullptr;       // the value in the statement's RowBuffer
  const uint8_t* FIndicator = nullptr;  // its 16-bit null indicator
  int32_t FSize = 0;                    // bytes of the value in the row buffer
  TVantorBlobStream* FBlobStream = nullptr;  // blob columns only
};

}  // namespace vdb
