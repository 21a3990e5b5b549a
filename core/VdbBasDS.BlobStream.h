// The stream a blob field of a TVantorDataset reads and writes its value
// through.
#pragma once

#include <cstdint>
#include <string>

#include "db/DB.Types.h"
#include "rtl/Streams.h"

namespace vcl {
class TField;
class TBlobField;
}  // namespace vcl

namespace vdb {

class TVantorDataset;
class TVantorBlobStream;

// Reads a record's blob value from the record's blob cache or, uncached,
// from the statement's blob stream of the column (which then holds the
// current row's value); a complete value read from its start enters the
// cache. Writes go into the statement's blob stream, pending until the
// record is posted.
class TVantorDatasetBlobStream : public vcl::TStream {
 public:
  // Raises when the dataset evaluates a filter, and for a write stream on
  // a read-only field or a dataset that is not editing.
  TVantorDatasetBlobStream(vcl::TField* AField, vcl::TBlobStreamMode AMode);
  // Marks the field modified and tells the dataset's controls when a write
  // stream changed the value.
  ~TVantorDatasetBlobStream() override;
  TVantorDatasetBlobStream(const TVantorDatasetBlobStream&) = delete;
  TVantorDatasetBlobStream& operator=(const TVantorDatasetBlobStream&) = delete;
  std::string ClassName() const override { return "TVantorDatasetBlobStream"; }

  int64_t Read(void* Buffer, int64_t Count) override;
  int64_t Write(const void* Buffer, int64_t Count) override;
  int64_t Seek(int64_t Offset, vcl::TSeekOrigin Origin) override;
  // Empties the value: the column becomes NULL until data is written.
  void Truncate();

  bool GetIsNull() const;
  void SetIsNull(bool Value);
  bool Opened() const { return FOpened; }
  bool Cached() const { return FCached; }

 private:
  // Collecting for the cache: only a stream reading the active record's
  // unmodified value.
  bool MayCollect() const;
  // Appends bytes just read at the collected end; stores the value in the
  // record's cache slot once it is complete.
  void Collect(const void* Buffer, int64_t Count, int64_t StartedAt);
  // The cached value of the record (empty when none).
  const std::string& CachedValue() const;
  vcl::TBlobField* BlobField() const;

  vcl::TField* FField;
  TVantorDataset* FDataSet;
  uint8_t* FRecord = nullptr;              // the record buffer of the stream
  vcl::TBlobStreamMode FMode;
  int32_t FFieldNo;
  bool FOpened = false;
  std::string FCacheData;                  // bytes collected from the start
  bool FCached = false;
  bool FCollecting = true;                 // reads have been contiguous from 0
  int64_t FPosition = 0;                   // within the cached value
  int64_t FCacheCount = 0;                 // bytes in FCacheData
  TVantorBlobStream* FBlobStream = nullptr;  // the statement's, not owned
};

}  // namespace vdb
