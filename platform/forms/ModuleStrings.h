// TModuleStrings: a module's string table. The texts a module shows are
// kept under identifiers in one place, so that they can be replaced (for a
// translation) without touching the code that shows them.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <map>
#include <mutex>
#include <string>
#include <utility>

namespace vcl {

class TModuleStrings {
 public:
  TModuleStrings(std::initializer_list<std::pair<const int32_t, std::string>> Entries) : FEntries(Entries) {}

  // Raises EResNotFound "Resource <Id> not found" for an unknown identifier.
  std::string Load(int32_t Id) const;
  // Replaces (or adds) the text of Id.
  void Replace(int32_t Id, const std::string& Text);

 private:
  mutable std::mutex FLock;  // replacements may come from any thread
  std::map<int32_t, std::string> FEntries;
};

}  // namespace vcl
