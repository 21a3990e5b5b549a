#include "dbsrv/WalChangeMark.h"

#include <sqlite3.h>

#include <cstdint>
#include <cstring>
#include <string>

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

namespace vdbsrv {

WalChangeMark::WalChangeMark(sqlite3* db) {
  const char* file = db ? sqlite3_db_filename(db, "main") : nullptr;
  if (!file || !*file) return;
  const std::string path = std::string(file) + "-shm";
  int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return;
  struct stat st{};
  // SQLite extends the index in 32 kB regions; a shorter file is not one.
  if (fstat(fd, &st) == 0 && st.st_size >= static_cast<off_t>(sizeof(Stamp::header))) {
    // Read through a shared mapping (no system call a look). The file is not
    // truncated while this connection's handle, which holds it open, lives.
    void* p = mmap(nullptr, sizeof(Stamp::header), PROT_READ, MAP_SHARED, fd, 0);
    if (p != MAP_FAILED) {
      map_ = p;
      length_ = sizeof(Stamp::header);
    }
  }
  close(fd);
}

WalChangeMark::~WalChangeMark() {
  if (map_) munmap(const_cast<void*>(map_), length_);
}

WalChangeMark::Stamp WalChangeMark::Now() const {
  Stamp s;
  if (!map_) return s;
  // Word by word with ordered loads, so that whatever the caller reads from
  // the database after this look is read after it (a fence would do the
  // same, but the thread sanitizer cannot follow fences).
  const auto* words = static_cast<const uint32_t*>(map_);
  uint32_t copy[sizeof s.header / sizeof(uint32_t)];
  for (size_t i = 0; i < sizeof copy / sizeof copy[0]; ++i) {
    copy[i] = __atomic_load_n(&words[i], __ATOMIC_SEQ_CST);
  }
  std::memcpy(s.header, copy, sizeof s.header);
  s.valid = true;
  return s;
}

bool WalChangeMark::Same(const Stamp& a, const Stamp& b) {
  return a.valid && b.valid && std::memcmp(a.header, b.header, sizeof a.header) == 0;
}

}  // namespace vdbsrv
