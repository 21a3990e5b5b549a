// What the object inspector asks of a property editor: its attributes, the
// callback that receives a value list, and the editors' error class.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

#include "rtl/System.h"

namespace vcl {

enum TPropertyAttribute : uint8_t {
  paValueList,      // GetValues offers the values to choose from
  paSubProperties,  // the value has properties of its own
  paDialog,         // Edit opens a dialog (the inspector shows a button)
  paMultiSelect,    // editable for several selected components at once
  paAutoUpdate,     // SetValue on every change of the text
  paSortList,       // the inspector sorts the value list
  paReadOnly,       // the value text cannot be typed
  paRevertable,     // Revert sets the property back to its default
};
using TPropertyAttributes = Set<TPropertyAttribute>;

// Receives one value of a value list.
using TGetStrProc = std::function<void(const std::string& S)>;

// A value the property cannot take, or an editor asked for what it lacks.
VCL_DECLARE_EXCEPTION(EPropertyError, Exception);

}  // namespace vcl
