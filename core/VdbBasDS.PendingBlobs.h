// The values written to a statement's blob streams for the record being
// edited, kept aside while the statement makes another row current.
#pragma once

#include <string>
#include <utility>
#include <vector>

#include "core/VdbBase.BlobStream.h"

namespace vdb {

class TVantorSQL;

// Every fetch and move of a statement empties its blob streams, which hold
// the record's written values until it is posted. Around such a move while
// a record is edited, this takes the written values out first and puts them
// back afterwards, so that no value is lost before the post sends it.
class TVantorPendingBlobs {
 public:
  // Takes the written values of Statement's streams when Keep is set.
  TVantorPendingBlobs(TVantorSQL* Statement, bool Keep);
  // Puts them back (Restore).
  ~TVantorPendingBlobs();
  TVantorPendingBlobs(const TVantorPendingBlobs&) = delete;
  TVantorPendingBlobs& operator=(const TVantorPendingBlobs&) = delete;

  // Whether a written value of the column Name is kept.
  bool Holds(const std::string& Name) const;
  // Puts the kept values back into the streams of their columns, found by
  // name (a column the statement no longer has drops its value).
  void Restore() noexcept;

 private:
  TVantorSQL* FStatement;
  std::vector<std::pair<std::string, TVantorBlobStream::TPendingValue>> FValues;
};

}  // namespace vdb
