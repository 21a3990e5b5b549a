/*
 * Stores the texts in a map behind one mutex. Load returns a copy taken under the lock, so it does
 * not race with a concurrent Replace.
 */
#include "forms/ModuleStrings.h"

#include "rtl/System.h"

namespace vcl {

std::string TModuleStrings::Load(int32_t Id) const {
  std::lock_guard<std::mutex> Guard(FLock);
  auto It = FEntries.find(Id);
  if (It == FEntries.end()) throw EResNotFound("Resource " + std::to_string(Id) + " not found");
  return It->second;
}

void TModuleStrings::Replace(int32_t Id, const std::string& Text) {
  std::lock_guard<std::mutex> Guard(FLock);
  FEntries[Id] = Text;
}

}  // namespace vcl
