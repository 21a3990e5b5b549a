/*
 * Keeps a static list of object properties declared per component class, each in its own heap
 * block so pointers handed out stay valid as the list grows. DesignProperties merges them with the
 * registry's published properties.
 */
#include "design/DesignProperties.h"

#include <memory>
#include <utility>

#include "design/EditorRegistry.h"
#include "rtl/StrUtils.h"

namespace vcl {

namespace {

struct TDeclared {
  std::string ComponentClass;
  std::unique_ptr<TPropInfo> Prop;  // editors keep references to it
};

std::vector<TDeclared>& ClassProperties() {
  static std::vector<TDeclared> List;
  return List;
}

}  // namespace

void RegisterClassProperty(const std::string& ComponentClass, TPropInfo Prop) {
  // Class and property names match case-insensitively; the first declaration is kept.
  for (const TDeclared& E : ClassProperties())
    if (AnsiSameText(E.ComponentClass, ComponentClass) && AnsiSameText(E.Prop->Name, Prop.Name)) return;
  ClassProperties().push_back({ComponentClass, std::make_unique<TPropInfo>(std::move(Prop))});
}

std::vector<const TPropInfo*> DesignProperties(const std::string& ClassName) {
  std::vector<const TPropInfo*> Result;
  const TComponentClass* Class = GetClass(ClassName);
  if (Class == nullptr) return Result;
  for (const TPropInfo& P : Class->Properties()) Result.push_back(&P);
  for (const TDeclared& E : ClassProperties())
    if (Class->InheritsFrom(E.ComponentClass)) Result.push_back(E.Prop.get());
  return Result;
}

}  // namespace vcl
