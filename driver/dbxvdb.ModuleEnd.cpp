// Built only into the shared library, which carries its own hidden copy of the
// runtime: the runtime's process-lifetime objects of that copy are freed when
// the library ends, so a program that loads and unloads the driver again and
// again does not grow.
#include "rtl/ModuleEnd.h"

namespace {

struct TModuleEnd {
  ~TModuleEnd() { vcl::FreeModuleRuntime(); }
};

const TModuleEnd ModuleEnd;

}  // namespace
