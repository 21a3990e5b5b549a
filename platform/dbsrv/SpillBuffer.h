// A growing run of bytes that stays in memory up to a bound and continues in
// an unnamed temporary file beyond it, so that what a scrollable cursor keeps
// of a long result costs disk, not memory.
//
// Bytes are appended and may be overwritten in place; a read answers a
// pointer to the bytes, straight into memory when they are there, else into a
// buffer of the caller's that the bytes are read into.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace vdbsrv {

class SpillBuffer {
 public:
  explicit SpillBuffer(size_t memoryBound) : bound_(memoryBound) {}
  ~SpillBuffer();
  SpillBuffer(const SpillBuffer&) = delete;
  SpillBuffer& operator=(const SpillBuffer&) = delete;

  uint64_t Size() const { return size_; }
  // Empties the buffer and gives back its file and all but a little memory.
  void Clear();
  // Appends n bytes and answers where they start.
  uint64_t Append(const void* p, size_t n);
  // Overwrites n bytes at at, all of them already appended.
  void Write(uint64_t at, const void* p, size_t n);
  // The n bytes at at: a pointer into memory, or, for bytes in the file,
  // into a window of the file read around them (nearby reads find it
  // there) or into scratch. Valid until the next change or read.
  const char* Read(uint64_t at, size_t n, std::vector<char>& scratch) const;
  // The n bytes at at when they are all in memory, else nullptr: the quick
  // path of a read.
  const char* InMemory(uint64_t at, size_t n) const { return at + n <= head_.size() ? head_.data() + at : nullptr; }

 private:
  void Flush() const;
  void OpenFile();
  void ReadFile(uint64_t at, size_t n, char* into) const;

  const size_t bound_;
  std::vector<char> head_;      // bytes [0, head_.size()), head_.size() <= bound_
  uint64_t size_ = 0;           // every byte appended
  int fd_ = -1;                 // bytes [head_.size(), fileEnd_) once spilled
  mutable uint64_t fileEnd_ = 0;
  mutable std::vector<char> tail_;  // appended bytes not yet written: [fileEnd_, size_)
  mutable std::vector<char> window_;  // bytes [windowAt_, windowAt_ + window_.size()) of the file part
  mutable uint64_t windowAt_ = 0;
};

}  // namespace vdbsrv
