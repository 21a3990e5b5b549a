// The properties a designer shows for a class: the published ones of the
// class registry, and object properties (pkClass) that design-time modules
// declare because the object streams itself (a parameter list, for one).
#pragma once

#include <string>
#include <vector>

#include "rtl/ClassRegistry.h"

namespace vcl {

// Declares Prop (of kind pkClass, with TypeName and GetObject) for
// ComponentClass and its descendants; a second declaration of one name for
// one class is ignored.
void RegisterClassProperty(const std::string& ComponentClass, TPropInfo Prop);

// The published properties of ClassName in the registry's order, then the
// object properties declared for it or an ancestor. Empty for a class that
// is not registered.
std::vector<const TPropInfo*> DesignProperties(const std::string& ClassName);

// Declares the object property Name of type TypeName held by a T, read
// through Getter.
template <class T, class O>
TPropInfo ObjectProperty(std::string Name, std::string TypeName, O* (T::*Getter)() const) {
  TPropInfo P{Name, pkClass, {}, {}, {}, {}, {}, std::move(TypeName), {}};
  P.GetObject = [=](TPersistent* I) -> TPersistent* { return (props_detail::As<T>(I, Name)->*Getter)(); };
  return P;
}

}  // namespace vcl
