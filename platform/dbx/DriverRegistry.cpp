#include "dbx/DriverRegistry.h"

#include <map>
#include <mutex>

namespace dbx {

namespace {

struct TRegistry {
  std::mutex Lock;
  std::map<std::string, TGetDriverFunc> Entries;
};

// Built on first use, so that registrations made during static
// initialisation of other modules find it, and destroyed after them.
TRegistry& Registry() {
  static TRegistry R;
  return R;
}

}  // namespace

void RegisterStaticDriver(const std::string& ExportName, TGetDriverFunc Entry) {
  TRegistry& R = Registry();
  std::lock_guard<std::mutex> Guard(R.Lock);
  if (Entry == nullptr)
    R.Entries.erase(ExportName);
  else
    R.Entries[ExportName] = Entry;
}

void UnregisterStaticDriver(const std::string& ExportName, TGetDriverFunc Entry) {
  TRegistry& R = Registry();
  std::lock_guard<std::mutex> Guard(R.Lock);
  auto It = R.Entries.find(ExportName);
  if (It != R.Entries.end() && It->second == Entry) R.Entries.erase(It);
}

TGetDriverFunc FindStaticDriver(const std::string& ExportName) {
  TRegistry& R = Registry();
  std::lock_guard<std::mutex> Guard(R.Lock);
  auto It = R.Entries.find(ExportName);
  return It == R.Entries.end() ? nullptr : It->second;
}

TStaticDriverRegistration::TStaticDriverRegistration(const char* ExportName, TGetDriverFunc Entry)
    : FExportName(ExportName), FEntry(Entry) {
  RegisterStaticDriver(FExportName, FEntry);
}

TStaticDriverRegistration::~TStaticDriverRegistration() {
  try {
    UnregisterStaticDriver(FExportName, FEntry);
  } catch (...) {
    // Only an allocation for the key can fail; the program is ending anyway.
  }
}

}  // namespace dbx
