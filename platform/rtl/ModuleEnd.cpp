#include "rtl/ModuleEnd.h"

#include "rtl/Application.h"
#include "rtl/ClassRegistry.h"

namespace vcl {

void FreeModuleRuntime() {
  delete Application;
  Application = nullptr;  // anything ending after this sees no application
  FreeClassRegistry();
}

}  // namespace vcl
