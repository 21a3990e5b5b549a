#include "dbsrv/SpillBuffer.h"

#include "dbsrv/Errors.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>

namespace vdbsrv {

namespace {

// Appended bytes are written to the file in runs of this size.
constexpr size_t kTailBytes = 256 * 1024;
// Bytes read from the file at once for reads of a few bytes.
constexpr size_t kWindowBytes = 4 * 1024;
// Memory kept over a Clear, and the least first allocation.
constexpr size_t kKeptBytes = 64 * 1024;
constexpr size_t kFirstBytes = 1024;

[[noreturn]] void ThrowFileError(const char* what, int err) {
  throw ServerError(err == ENOSPC ? errDiskFull : errIoError,
                    std::string("temporary file of a cursor: ") + what + ": " + std::strerror(err));
}

}  // namespace

SpillBuffer::~SpillBuffer() {
  if (fd_ >= 0) ::close(fd_);
}

void SpillBuffer::Clear() {
  // A small buffer is kept for the next use: a cursor opened for each lookup
  // allocates nothing again.
  if (head_.capacity() > kKeptBytes) head_ = {};
  head_.clear();
  tail_ = {};
  window_.clear();
  size_ = fileEnd_ = windowAt_ = 0;
  if (fd_ >= 0) ::close(fd_);
  fd_ = -1;
}

void SpillBuffer::OpenFile() {
  std::error_code ec;
  std::filesystem::path dir = std::filesystem::temp_directory_path(ec);
  if (ec) dir = "/tmp";
  std::string name = (dir / "vdbcursorXXXXXX").string();
  int fd = ::mkostemp(name.data(), O_CLOEXEC);
  if (fd < 0) ThrowFileError("create", errno);
  // Unnamed from the start: nothing is left behind, whatever ends the process.
  ::unlink(name.c_str());
  fd_ = fd;
  fileEnd_ = head_.size();
}

void SpillBuffer::Flush() const {
  size_t done = 0;
  while (done < tail_.size()) {
    ssize_t n = ::pwrite(fd_, tail_.data() + done, tail_.size() - done,
                         static_cast<off_t>(fileEnd_ - head_.size() + done));
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) ThrowFileError("write", n < 0 ? errno : ENOSPC);
    done += static_cast<size_t>(n);
  }
  fileEnd_ += tail_.size();
  tail_.clear();
}

uint64_t SpillBuffer::Append(const void* p, size_t n) {
  const uint64_t at = size_;
  const char* bytes = static_cast<const char*>(p);
  if (head_.size() < bound_) {
    size_t take = std::min(n, bound_ - head_.size());
    size_t need = head_.size() + take;
    // Grown by doubling, but never past the bound.
    if (head_.capacity() < need)
      head_.reserve(std::min(bound_, std::max({need, 2 * head_.capacity(), kFirstBytes})));
    head_.insert(head_.end(), bytes, bytes + take);
    bytes += take;
    n -= take;
    size_ += take;
  }
  if (n == 0) return at;
  if (fd_ < 0) OpenFile();
  tail_.insert(tail_.end(), bytes, bytes + n);
  size_ += n;
  if (tail_.size() >= kTailBytes) Flush();
  return at;
}

void SpillBuffer::Write(uint64_t at, const void* p, size_t n) {
  const char* bytes = static_cast<const char*>(p);
  const uint64_t end = at + n;
  if (at < head_.size()) {
    size_t take = static_cast<size_t>(std::min<uint64_t>(end, head_.size()) - at);
    std::memcpy(head_.data() + at, bytes, take);
    at += take;
    bytes += take;
  }
  if (at < end && at < fileEnd_) {
    size_t take = static_cast<size_t>(std::min(end, fileEnd_) - at);
    // The window holds a copy: changed with the file.
    const uint64_t windowEnd = windowAt_ + window_.size();
    if (at < windowEnd && at + take > windowAt_) {
      const uint64_t from = std::max(at, windowAt_);
      std::memcpy(window_.data() + (from - windowAt_), bytes + (from - at),
                  static_cast<size_t>(std::min(at + take, windowEnd) - from));
    }
    size_t done = 0;
    while (done < take) {
      ssize_t w = ::pwrite(fd_, bytes + done, take - done, static_cast<off_t>(at - head_.size() + done));
      if (w < 0 && errno == EINTR) continue;
      if (w <= 0) ThrowFileError("write", w < 0 ? errno : ENOSPC);
      done += static_cast<size_t>(w);
    }
    at += take;
    bytes += take;
  }
  if (at < end) std::memcpy(tail_.data() + (at - fileEnd_), bytes, static_cast<size_t>(end - at));
}

void SpillBuffer::ReadFile(uint64_t at, size_t n, char* into) const {
  size_t done = 0;
  while (done < n) {
    ssize_t r = ::pread(fd_, into + done, n - done, static_cast<off_t>(at + done - head_.size()));
    if (r < 0 && errno == EINTR) continue;
    if (r <= 0) ThrowFileError("read", r < 0 ? errno : EIO);
    done += static_cast<size_t>(r);
  }
}

const char* SpillBuffer::Read(uint64_t at, size_t n, std::vector<char>& scratch) const {
  if (at + n <= head_.size()) return head_.data() + at;
  if (at >= fileEnd_) return tail_.data() + (at - fileEnd_);
  if (at >= windowAt_ && at + n <= windowAt_ + window_.size()) return window_.data() + (at - windowAt_);
  if (at >= head_.size() && at + n <= fileEnd_ && n <= kWindowBytes / 2) {
    // A few bytes in the file: the window around them serves the reads
    // nearby (the next rows of a block) without going to the file again.
    windowAt_ = at;
    window_.resize(static_cast<size_t>(std::min<uint64_t>(kWindowBytes, fileEnd_ - at)));
    ReadFile(at, window_.size(), window_.data());
    return window_.data();
  }
  // Partly in the file: what is not written yet goes there first.
  if (at + n > fileEnd_) Flush();
  if (scratch.size() < n) scratch.resize(n);
  size_t done = 0;
  if (at < head_.size()) {
    done = static_cast<size_t>(head_.size() - at);
    std::memcpy(scratch.data(), head_.data() + at, done);
  }
  ReadFile(at + done, n - done, scratch.data() + done);
  return scratch.data();
}

}  // namespace vdbsrv
