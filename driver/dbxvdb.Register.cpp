// Built only into the statically linked form of the driver: registers the
// entry point, so that a consumer's loader finds it without a file.
#include "dbx/DriverRegistry.h"
#include "driver/dbxvdb.Entry.h"

namespace {

const dbx::TStaticDriverRegistration Registration("getSQLDriverVDB", &getSQLDriverVDB);

}  // namespace
