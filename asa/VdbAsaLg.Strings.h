// The login dialog's texts that change while it is shown.
#pragma once

#include <cstdint>

#include "forms/ModuleStrings.h"

namespace vdb {

enum TAsaLoginString : int32_t {
  SAsaLoginMoreHidden,  // the details button while they are hidden
  SAsaLoginMoreShown,   // the details button while they are shown
};

// The module's string table.
vcl::TModuleStrings& VdbAsaLgStrings();

}  // namespace vdb
