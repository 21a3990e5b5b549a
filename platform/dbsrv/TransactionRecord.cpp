#include "dbsrv/TransactionRecord.h"

#include "dbsrv/Errors.h"

#include <algorithm>
#include <bit>
#include <cstring>
#include <limits>

namespace vdbsrv {

namespace {

constexpr size_t kPayloadStart = TransactionRecord::kHeadSize + 4;  // past the head and the count
// The first block serves most transactions and stays; longer ones add larger
// blocks, given back when the transaction ends.
constexpr size_t kFirstBlock = 4096;
constexpr size_t kLaterBlock = 64 * 1024;

// Little-endian whatever the host's order.
template <class T>
void PutLE(char* p, T v) {
  if constexpr (std::endian::native == std::endian::little) {
    std::memcpy(p, &v, sizeof v);
  } else {
    for (size_t i = 0; i < sizeof v; ++i) p[i] = static_cast<char>((static_cast<uint64_t>(v) >> (8 * i)) & 0xff);
  }
}
void PutU32(char* p, size_t v) { PutLE(p, static_cast<uint32_t>(v)); }
void PutU64(char* p, uint64_t v) { PutLE(p, v); }

}  // namespace

TransactionRecord::TransactionRecord() { Clear(); }

char* TransactionRecord::Extend(size_t n) {
  if (blocks_.empty() || blocks_.back().capacity - blocks_.back().size < n) {
    Block b;
    b.capacity = std::max(n, blocks_.empty() ? kFirstBlock : kLaterBlock);
    b.data = std::make_unique_for_overwrite<char[]>(b.capacity);
    blocks_.push_back(std::move(b));
  }
  Block& b = blocks_.back();
  char* at = b.data.get() + b.size;
  b.size += n;
  bytes_ += n;
  return at;
}

void TransactionRecord::AddText(std::string_view sql) {
  char* p = Extend(4 + sql.size());
  PutU32(p, sql.size());
  std::memcpy(p + 4, sql.data(), sql.size());
  ++count_;
}

void TransactionRecord::AddBound(std::string_view sql, std::span<const SqlValue> values) {
  // Room for the most the values may take (a kind byte and eight bytes or a
  // length and the bytes each); what they leave is given back below.
  size_t most = 4 + 1 + 4 + sql.size() + 4;
  for (const SqlValue& v : values) most += 9 + v.n;
  char* const start = Extend(most);
  char* p = start + 4;
  *p++ = '\0';  // SQL text never starts with one
  PutU32(p, sql.size());
  std::memcpy(p + 4, sql.data(), sql.size());
  p += 4 + sql.size();
  PutU32(p, values.size());
  p += 4;
  for (const SqlValue& v : values) {
    *p++ = static_cast<char>(v.kind);
    switch (v.kind) {
      case svNull: break;
      case svInteger:
        PutU64(p, static_cast<uint64_t>(v.i));
        p += 8;
        break;
      case svDouble: {
        uint64_t bits;
        std::memcpy(&bits, &v.d, sizeof bits);
        PutU64(p, bits);
        p += 8;
        break;
      }
      case svText:
      case svBlob:
        PutU32(p, v.n);
        if (v.n) std::memcpy(p + 4, v.p, v.n);
        p += 4 + v.n;
        break;
    }
  }
  const size_t used = static_cast<size_t>(p - start);
  PutU32(start, used - 4);
  Shrink(most - used);
  ++count_;
}

void TransactionRecord::Shrink(size_t n) {
  blocks_.back().size -= n;
  bytes_ -= n;
}

void TransactionRecord::Frame(uint64_t number) {
  const uint64_t payload = bytes_ - kHeadSize;
  // The head's length field has four bytes; a longer record could not be read back.
  if (payload > std::numeric_limits<uint32_t>::max())
    throw ServerError(errRuntime, "transaction too large for the transaction log");
  char* p = blocks_.front().data.get();  // the head and the count never straddle blocks
  PutU32(p, payload);
  PutU64(p + 4, number);
  PutU32(p + kHeadSize, count_);
}

void TransactionRecord::Clear() {
  if (blocks_.size() > 1) blocks_.resize(1);
  if (!blocks_.empty()) blocks_.front().size = 0;
  bytes_ = 0;
  count_ = 0;
  Extend(kPayloadStart);
}

}  // namespace vdbsrv
