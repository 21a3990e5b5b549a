// The statement numbers a session's statements have used and freed.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

namespace vdb {

class TAsaSession;

// One statement number the session's statements have used.
struct TAsaStatement {
  int32_t Number = 0;  // the library's statement number
  bool InUse = true;   // a prepared statement holds it
};

// Statement numbers freed by dropped statements, handed to the next
// prepare so the library does not assign fresh ones.
class TAsaStatementPool {
 public:
  TAsaStatementPool(TAsaSession* ASession, int32_t Capacity);
  ~TAsaStatementPool();
  TAsaStatementPool(const TAsaStatementPool&) = delete;
  TAsaStatementPool& operator=(const TAsaStatementPool&) = delete;

  void Clear();
  TAsaStatement* Find(int32_t Number) const;
  // The first number not in use; 0 (the library assigns one) when none.
  int32_t Next() const;
  void Use(int32_t Number);
  void Drop(int32_t Number);
  int32_t Count() const { return static_cast<int32_t>(FItems.size()); }

 private:
  TAsaSession* FSession;                               // owner, asked for its library version
  std::vector<std::unique_ptr<TAsaStatement>> FItems;  // in creation order
};

}  // namespace vdb
