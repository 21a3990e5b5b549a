// The component palette: the pages a designer shows and the component
// classes registered on each, in registration order.
#pragma once

#include <string>
#include <vector>

namespace vcl {

// Puts classes of the class registry on Page (created on first use). A class
// not in the registry raises EClassNotFound; registering a class again on
// the same page keeps one entry.
void RegisterComponents(const std::string& Page, const std::vector<std::string>& ClassNames);
// The pages in the order they were first used.
std::vector<std::string> PalettePages();
// The classes on Page; empty for an unknown page.
std::vector<std::string> PaletteClasses(const std::string& Page);

}  // namespace vcl
