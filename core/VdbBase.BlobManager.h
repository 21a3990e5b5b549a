// The blob streams of a statement's result columns.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "core/VdbBase.BlobStream.h"
#include "rtl/System.h"

namespace vdb {

class TVantorSQL;

// The blob streams of a statement's result columns, one per blob column.
// The manager owns its streams.
class TVantorBlobManager : public vcl::TObject {
 public:
  explicit TVantorBlobManager(TVantorSQL* ASQL);
  ~TVantorBlobManager() override;
  TVantorBlobManager(const TVantorBlobManager&) = delete;
  TVantorBlobManager& operator=(const TVantorBlobManager&) = delete;
  std::string ClassName() const override { return "TVantorBlobManager"; }

  TVantorSQL* SQL() const { return FSQL; }
  // Takes ownership of Stream and records this manager in it.
  void AddBlob(TVantorBlobStream* Stream);
  // Gives up ownership of Stream (the caller then owns it).
  void RemoveBlob(TVantorBlobStream* Stream);
  int32_t Count() const { return static_cast<int32_t>(FBlobs.size()); }
  // Frees all streams, the last one first.
  void Clear();
  // Empties every stream; the streams stay.
  void ClearBlobs();
  // The stream at Index, found again by its name; EListError when Index is
  // out of range.
  TVantorBlobStream* GetBlob(uint16_t Index) const;
  // The first stream of that column name (ANSI case-insensitive); raises
  // VDB_ERR_BLOB_REQUIRED when there is none.
  TVantorBlobStream* BlobByName(const std::string& Name) const;

 private:
  TVantorSQL* FSQL;                                          // the owning statement
  std::vector<std::unique_ptr<TVantorBlobStream>> FBlobs;    // the streams, in creation order
};

}  // namespace vdb
