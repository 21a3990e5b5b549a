// The in-memory value of one blob column of a statement's current row.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "rtl/Streams.h"

namespace vdb {

class TVantorBlobManager;

// The value of one blob column of the current row, kept in memory. The
// concrete statement's stream supplies Read (loading the value from the
// server when nothing was written) and may override GetBlobSize.
//
// A stream created with a manager belongs to it; destroying the stream
// removes it from the manager.
class TVantorBlobStream : public vcl::TStream {
 public:
  TVantorBlobStream(TVantorBlobManager* AManager, const std::string& AFieldName);
  ~TVantorBlobStream() override;
  TVantorBlobStream(const TVantorBlobStream&) = delete;
  TVantorBlobStream& operator=(const TVantorBlobStream&) = delete;
  std::string ClassName() const override { return "TVantorBlobStream"; }

  // Grows the value to cover Position + Count and copies the bytes there.
  // A negative position, or a value that would pass 2 GB, writes nothing.
  int64_t Write(const void* Data, int64_t Count) override;
  // Origins beginning, current and end (the end is GetBlobSize); the
  // position is not clamped to the value.
  int64_t Seek(int64_t Offset, vcl::TSeekOrigin Origin) override;

  // Bytes of the value: what was written since the last Clear, else 0.
  virtual int32_t GetBlobSize();
  // Drops the value: no data, not modified, NULL.
  void Clear();
  // An emptied value that counts as changed.
  void Truncate();

  // A written value with its state, taken out of a stream and put back
  // later, so that it survives the statement making another row current
  // (which empties every stream) before it is posted.
  struct TPendingValue {
    std::vector<uint8_t> Buffer;
    int32_t DataSize = 0;
    int64_t Position = 0;
    bool IsNull = false;
  };
  // Moves the value out, leaving the stream cleared.
  TPendingValue TakePending();
  // Makes Value the stream's written (modified) value again.
  void PutPending(TPendingValue&& Value);

  // FieldNo and ExtType of the statement's column of this name, or -1.
  int32_t GetFieldNo() const;
  int32_t GetFieldExtType() const;

  TVantorBlobManager* Manager() const { return FManager; }
  const std::string& FieldName() const { return FFieldName; }
  int32_t DataSize() const { return FDataSize; }
  // The value's bytes, or null when it is empty.
  const uint8_t* Buffer() const { return FBuffer.empty() ? nullptr : FBuffer.data(); }
  bool Modified() const { return FModified; }
  bool IsNull() const { return FIsNull; }

 protected:
  // Takes Data as the value read from the server for the current row: held
  // without counting as written, positioned at its start.
  void AssignFetched(std::vector<uint8_t>&& Data);

  // The raw position, for the concrete stream's Read.
  int64_t FPosition = 0;

 private:
  friend class TVantorBlobManager;

  TVantorBlobManager* FManager = nullptr;  // the manager listing the stream; may be null
  std::string FFieldName;                  // name of the blob column
  int32_t FDataSize = 0;                   // bytes held in FBuffer
  std::vector<uint8_t> FBuffer;            // the value; empty when there is none
  bool FModified = false;                  // written or truncated since the last Clear
  bool FIsNull = false;                    // holds no value; set by Clear
};

}  // namespace vdb
