// A counted reference to a driver interface object: AddRef on copy,
// Release on destruction. Out parameters hand over a reference already
// counted; Adopt takes it without counting again.
#pragma once

#include <utility>

namespace dbx {

template <class T>
class TRef {
 public:
  TRef() = default;
  // Counts a new reference to P.
  explicit TRef(T* P) : FPtr(P) {
    if (FPtr != nullptr) FPtr->AddRef();
  }
  TRef(const TRef& Other) : TRef(Other.FPtr) {}
  TRef(TRef&& Other) noexcept : FPtr(std::exchange(Other.FPtr, nullptr)) {}
  template <class U>
  TRef(const TRef<U>& Other) : TRef(Other.Get()) {}
  ~TRef() { Reset(); }
  TRef& operator=(TRef Other) noexcept {
    std::swap(FPtr, Other.FPtr);
    return *this;
  }

  // Takes over a reference already counted for the caller.
  static TRef Adopt(T* P) {
    TRef R;
    R.FPtr = P;
    return R;
  }

  void Reset() {
    if (FPtr != nullptr) std::exchange(FPtr, nullptr)->Release();
  }
  // Gives up the reference without releasing it (for an out parameter).
  T* Detach() { return std::exchange(FPtr, nullptr); }
  // The place an out parameter writes to; the held reference is released first.
  T*& Out() {
    Reset();
    return FPtr;
  }

  T* Get() const { return FPtr; }
  T* operator->() const { return FPtr; }
  T& operator*() const { return *FPtr; }
  explicit operator bool() const { return FPtr != nullptr; }

 private:
  T* FPtr = nullptr;
};

}  // namespace dbx
