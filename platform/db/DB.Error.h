// EDatabaseError and the helpers that raise it with the component's name
// in front of the text ("Name: text"), as the framework reports errors.
#pragma once

#include <string>

#include "rtl/SysUtils.h"
#include "rtl/System.h"

namespace vcl {

class TComponent;

VCL_DECLARE_EXCEPTION(EDatabaseError, Exception);

// Raises EDatabaseError with Msg, prefixed by "<Component's name>: " when
// Component is given and has a name.
[[noreturn]] void DatabaseError(const std::string& Msg, const TComponent* Component = nullptr);

// The same with Format(Fmt, Args...).
template <class... T>
[[noreturn]] void DatabaseErrorFmt(const std::string& Fmt, const TComponent* Component, const T&... Args) {
  DatabaseError(Format(Fmt, Args...), Component);
}

}  // namespace vcl
