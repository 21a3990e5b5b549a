// The byte store behind a scrollable cursor's kept rows: every byte reads
// back as last written, wherever it lives (memory, the file, or the part not
// yet written to the file).
#include "dbsrv/SpillBuffer.h"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

namespace {

using vdbsrv::SpillBuffer;

std::string Bytes(std::mt19937& rng, size_t n) {
  std::string s(n, '\0');
  for (char& c : s) c = static_cast<char>(rng() & 0xff);
  return s;
}

std::string ReadBack(const SpillBuffer& b, uint64_t at, size_t n, std::vector<char>& scratch) {
  return std::string(b.Read(at, n, scratch), n);
}

TEST(SpillBuffer, EveryByteReadsBackAsLastWrittenAcrossMemoryFileAndPendingTail) {
  // Bounds: everything in memory, a small memory part, nothing in memory.
  for (size_t bound : {size_t(1) << 30, size_t(1000), size_t(0)}) {
    SCOPED_TRACE(bound);
    std::mt19937 rng(42);
    SpillBuffer b(bound);
    std::string model;
    std::vector<char> scratch;
    // Small appends, then runs larger than the part written at once.
    for (size_t n : {size_t(1), size_t(7), size_t(993), size_t(0), size_t(300000), size_t(5), size_t(700000), size_t(3)}) {
      std::string bytes = Bytes(rng, n);
      EXPECT_EQ(model.size(), b.Append(bytes.data(), bytes.size()));
      model += bytes;
      ASSERT_EQ(model.size(), b.Size());
      for (int k = 0; k < 20; ++k) {
        uint64_t at = rng() % model.size();
        size_t len = std::min<size_t>(rng() % 5000, model.size() - at);
        if (k % 2) {
          std::string over = Bytes(rng, len);
          b.Write(at, over.data(), over.size());
          model.replace(at, len, over);
        }
        ASSERT_EQ(model.substr(at, len), ReadBack(b, at, len, scratch)) << at << " " << len;
      }
    }
    // Ranges over each boundary: memory/file, written/pending, and the whole.
    for (uint64_t at : {uint64_t(0), uint64_t(bound < model.size() ? bound : 0), uint64_t(model.size() - 10)}) {
      size_t len = static_cast<size_t>(std::min<uint64_t>(model.size() - at, 400000));
      ASSERT_EQ(model.substr(at, len), ReadBack(b, at, len, scratch)) << at;
    }
    ASSERT_EQ(model, ReadBack(b, 0, model.size(), scratch));
    b.Clear();
    EXPECT_EQ(0u, b.Size());
    EXPECT_EQ(0u, b.Append("xy", 2));
    EXPECT_EQ("xy", ReadBack(b, 0, 2, scratch));
  }
}

}  // namespace
