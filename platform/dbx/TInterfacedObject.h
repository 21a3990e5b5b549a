// The reference count of a driver object: derive from
// TInterfacedObject<ISQLxxx> and implement the interface's methods. The
// object is created with no reference; the first TRef or out parameter
// counts it, and the last Release deletes it.
#pragma once

#include <atomic>
#include <cstdint>

namespace dbx {

template <class Interface>
class TInterfacedObject : public Interface {
 public:
  uint32_t AddRef() noexcept override { return FRefCount.fetch_add(1, std::memory_order_relaxed) + 1; }
  uint32_t Release() noexcept override {
    const uint32_t Count = FRefCount.fetch_sub(1, std::memory_order_acq_rel) - 1;
    if (Count == 0) delete this;
    return Count;
  }
  uint32_t RefCount() const noexcept { return FRefCount.load(std::memory_order_relaxed); }

 protected:
  TInterfacedObject() = default;
  virtual ~TInterfacedObject() = default;
  TInterfacedObject(const TInterfacedObject&) = delete;
  TInterfacedObject& operator=(const TInterfacedObject&) = delete;

 private:
  std::atomic<uint32_t> FRefCount{0};
};

}  // namespace dbx
