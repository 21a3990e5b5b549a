// The transaction log's record of the open transaction, built as its changing
// statements run and framed in place when it is written: each entry is
// encoded once into blocks that are appended to, never moved, so a statement
// costs no allocation of its own and the commit no copy of the statements.
//
// The blocks, one after the other, hold the record exactly as TransactionLog
// writes it: its head (u32 payload bytes, u64 record number), then the
// payload (u32 statement count, per statement u32 bytes + entry). See
// TransactionLog.h for entries.
#pragma once

#include "dbsrv/SqlValue.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <string_view>
#include <vector>

namespace vdbsrv {

class TransactionRecord {
 public:
  static constexpr size_t kHeadSize = 12;  // u32 payload bytes, u64 record number

  TransactionRecord();

  bool Empty() const { return count_ == 0; }
  uint32_t Count() const { return count_; }

  // A statement run as this text (nothing bound, or its values as literals).
  void AddText(std::string_view sql);
  // A statement run with these values bound to its parameters, in order:
  // kept exactly as bound.
  void AddBound(std::string_view sql, std::span<const SqlValue> values);
  // An entry already encoded (text, or a bound entry as AddBound makes it).
  void AddEntry(std::string_view entry) { AddText(entry); }

  // Writes the head for record number number. Throws ServerError when the
  // record exceeds the format's 4 GB.
  void Frame(uint64_t number);
  // The framed record in pieces, to be written one after the other; valid
  // until the next change of this object.
  size_t Pieces() const { return blocks_.size(); }
  std::string_view Piece(size_t i) const { return {blocks_[i].data.get(), blocks_[i].size}; }
  // Bytes of the whole record.
  uint64_t Size() const { return bytes_; }

  // Forgets the statements; only the first block is kept.
  void Clear();

 private:
  struct Block {
    std::unique_ptr<char[]> data;
    size_t size = 0;
    size_t capacity = 0;
  };
  // Room for n contiguous bytes at the end; answers where they go.
  char* Extend(size_t n);
  // Gives back the last n bytes of the last Extend.
  void Shrink(size_t n);

  std::vector<Block> blocks_;
  uint64_t bytes_ = 0;
  uint32_t count_ = 0;
};

}  // namespace vdbsrv
