// The loader: a driver by its library file, export name and client library.
// A driver registered under the export name (DriverRegistry.h) is taken
// from the registry without loading any file. The loaded module stays in
// memory for as long as this object lives, and the connections made from
// it keep it alive.
#pragma once

#include <memory>
#include <string>

#include "dbx/ISQLDriver.h"
#include "dbx/TRef.h"
#include "rtl/Windows.h"

namespace dbx {

class TDriverLibrary : public std::enable_shared_from_this<TDriverLibrary> {
 public:
  // Raises EDbxError with the loader's text when the file cannot be loaded,
  // lacks the export or its entry point fails.
  static std::shared_ptr<TDriverLibrary> Load(const std::string& DriverFile, const std::string& ExportName,
                                              const std::string& VendorLib);
  // Releases the driver, then unloads the module.
  ~TDriverLibrary();
  TDriverLibrary(const TDriverLibrary&) = delete;
  TDriverLibrary& operator=(const TDriverLibrary&) = delete;

  ISQLDriver* Driver() const { return FDriver.Get(); }
  // The driver came from the registry: no file was loaded.
  bool Static() const { return FModule == nullptr; }
  // Full path of the loaded file; empty for a registered driver.
  const std::string& FileName() const { return FFileName; }

 private:
  TDriverLibrary() = default;

  vcl::HMODULE FModule = nullptr;  // null for a registered driver
  std::string FFileName;
  TRef<ISQLDriver> FDriver;
};

}  // namespace dbx
