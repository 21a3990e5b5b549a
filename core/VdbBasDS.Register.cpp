/*
 * Registers the framework's database classes, then two abstract dataset classes below TDataSet,
 * once, through a function-local static initializer.
 */
#include "core/VdbBasDS.Register.h"

#include "db/DB.h"
#include "rtl/ClassRegistry.h"

namespace vdb {

void VdbBasDSRegisterClasses() {
  static const bool Registered = (vcl::DBRegisterClasses(), vcl::RegisterClass("TVantorCustomDataset", {}, {}, "TDataSet"),
                                   vcl::RegisterClass("TVantorCustomStoredProc", {}, {}, "TDataSet"), true);
  (void)Registered;
}

}  // namespace vdb
