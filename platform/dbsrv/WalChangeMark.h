// Tells whether anything was committed to a WAL-mode database file since an
// earlier look, by any connection of any process: each commit rewrites the
// header of the file's shared WAL index (the "-shm" file: two copies of a
// 48-byte header at its start). A sensitive cursor re-reads its current row
// under the read snapshot its statement still holds when nothing was
// committed since that snapshot began, instead of reading the rest of its
// result to give the snapshot up.
#pragma once

#include <cstddef>

struct sqlite3;

namespace vdbsrv {

class WalChangeMark {
 public:
  struct Stamp {
    unsigned char header[96];
    bool valid = false;
  };

  // Maps the WAL index of db's main file, when there is one.
  explicit WalChangeMark(sqlite3* db);
  ~WalChangeMark();
  WalChangeMark(const WalChangeMark&) = delete;
  WalChangeMark& operator=(const WalChangeMark&) = delete;

  // The header now; not valid when the file has no WAL index.
  Stamp Now() const;
  // True only when both are valid and equal: nothing was committed between.
  static bool Same(const Stamp& a, const Stamp& b);

 private:
  const void* map_ = nullptr;
  size_t length_ = 0;
};

}  // namespace vdbsrv
