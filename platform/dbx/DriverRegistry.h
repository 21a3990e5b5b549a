// Drivers linked into the program instead of loaded from a file register
// their entry point here under the name of its export; the loader asks the
// registry before it loads a file. Safe from any thread.
#pragma once

#include <string>

#include "dbx/ISQLDriver.h"

namespace dbx {

// A later registration under the same name replaces the earlier one.
void RegisterStaticDriver(const std::string& ExportName, TGetDriverFunc Entry);
// Removes the registration only while it still names Entry.
void UnregisterStaticDriver(const std::string& ExportName, TGetDriverFunc Entry);
// The registered entry point, or null.
TGetDriverFunc FindStaticDriver(const std::string& ExportName);

// Registers for as long as it lives. A module declares one at namespace
// scope, so that its registration ends with the module: the registry never
// keeps an entry point of a module that is gone.
class TStaticDriverRegistration {
 public:
  TStaticDriverRegistration(const char* ExportName, TGetDriverFunc Entry);
  ~TStaticDriverRegistration();
  TStaticDriverRegistration(const TStaticDriverRegistration&) = delete;
  TStaticDriverRegistration& operator=(const TStaticDriverRegistration&) = delete;

 private:
  const char* FExportName;
  TGetDriverFunc FEntry;
};

}  // namespace dbx
