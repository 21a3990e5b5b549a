/*
 * Keeps the component palette as one process-wide list of pages, each holding class names in
 * first-registration order. A single mutex guards all reads and writes.
 */
#include "rtl/Palette.h"

#include <algorithm>
#include <mutex>
#include <utility>

#include "rtl/ClassRegistry.h"

namespace vcl {

namespace {

// Pages is a vector, which keeps first-use order; lookups are linear.
struct TPalette {
  std::mutex Lock;  // registrations may run from static initialisers of several modules
  std::vector<std::pair<std::string, std::vector<std::string>>> Pages;
};

TPalette& Palette() {
  static TPalette P;
  return P;
}

}  // namespace

void RegisterComponents(const std::string& Page, const std::vector<std::string>& ClassNames) {
  // Every name is checked against the class registry before the lock is taken, so an unknown class
  // throws and leaves the palette unchanged.
  for (const std::string& Name : ClassNames) FindClass(Name);
  TPalette& P = Palette();
  std::lock_guard<std::mutex> Guard(P.Lock);
  auto It = std::find_if(P.Pages.begin(), P.Pages.end(), [&](const auto& E) { return E.first == Page; });
  if (It == P.Pages.end()) It = P.Pages.insert(P.Pages.end(), {Page, {}});
  for (const std::string& Name : ClassNames)
    if (std::find(It->second.begin(), It->second.end(), Name) == It->second.end()) It->second.push_back(Name);
}

std::vector<std::string> PalettePages() {
  TPalette& P = Palette();
  std::lock_guard<std::mutex> Guard(P.Lock);
  std::vector<std::string> Result;
  for (const auto& E : P.Pages) Result.push_back(E.first);
  return Result;
}

// Returns a copy, so the caller needs no lock.
std::vector<std::string> PaletteClasses(const std::string& Page) {
  TPalette& P = Palette();
  std::lock_guard<std::mutex> Guard(P.Lock);
  for (const auto& E : P.Pages)
    if (E.first == Page) return E.second;
  return {};
}

}  // namespace vcl
