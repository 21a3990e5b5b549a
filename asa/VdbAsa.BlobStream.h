// The value of one long column of a SQL Anywhere statement's current row.
#pragma once

#include <cstdint>
#include <string>

#include "core/VdbBase.BlobStream.h"

namespace vdb {

class TAsaSQL;

// The value of one long column of the current row. Read loads the whole
// value from the server in pieces when nothing was written since the row
// became current; GetBlobSize does the same for an unmodified stream.
class TAsaBlobStream : public TVantorBlobStream {
 public:
  using TVantorBlobStream::TVantorBlobStream;
  std::string ClassName() const override { return "TAsaBlobStream"; }

  int64_t Read(void* Buffer, int64_t Count) override;
  int32_t GetBlobSize() override;

 private:
  // The statement the stream's manager belongs to.
  TAsaSQL* Statement() const;
};

}  // namespace vdb
