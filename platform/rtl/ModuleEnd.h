// FreeModuleRuntime: frees the runtime's process-lifetime objects (the
// application object and the class registry). A program never calls it. A
// shared library that links its own hidden copy of the runtime and may be
// loaded and unloaded many times calls it as the library ends, so that no
// load leaves memory behind. Nothing of this runtime copy may run afterwards.
#pragma once

namespace vcl {

void FreeModuleRuntime();

}  // namespace vcl
