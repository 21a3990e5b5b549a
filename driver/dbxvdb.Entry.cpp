// The library's one export.
#include "driver/dbxvdb.Entry.h"

#include "driver/dbxvdb.Driver.h"

extern "C" VDB_DRIVER_EXPORT dbx::SQLResult getSQLDriverVDB(const char* VendorLib, const char* ResourceFile,
                                                            dbx::ISQLDriver** Driver) noexcept {
  (void)ResourceFile;
  // A null Driver fails before anything is written.
  if (Driver == nullptr) return dbx::dbxInvalidParam;
  *Driver = nullptr;
  try {
    // A null VendorLib becomes an empty file name.
    auto* D = new vdb::TSQLDriverVDB(VendorLib != nullptr ? VendorLib : "");
    D->AddRef();
    *Driver = D;
    return dbx::dbxSuccess;
  } catch (...) {
    // *Driver stays null, as set above.
    return dbx::dbxNotCreated;
  }
}
