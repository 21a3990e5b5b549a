/*
 * Checks the component palette. Registering a page's classes twice keeps each class once, in
 * first-registration order, and the page is listed once. An unknown page yields no classes, and an
 * unregistered class name throws without changing the page.
 */
#include "rtl/Palette.h"

#include <gtest/gtest.h>

#include <algorithm>

#include "rtl/ClassRegistry.h"

namespace {

class TPaletteItem : public vcl::TComponent {
 public:
  using vcl::TComponent::TComponent;
  std::string ClassName() const override { return "TPaletteItem"; }
};

TEST(PaletteTest, PagesKeepTheirClassesOnceInRegistrationOrder) {
  vcl::RegisterClass("TPaletteItem", [](vcl::TComponent* Owner) { return new TPaletteItem(Owner); });
  vcl::RegisterComponents("Test Page", {"TPaletteItem", "TComponent"});
  vcl::RegisterComponents("Test Page", {"TPaletteItem"});
  EXPECT_EQ((std::vector<std::string>{"TPaletteItem", "TComponent"}), vcl::PaletteClasses("Test Page"));
  const auto Pages = vcl::PalettePages();
  EXPECT_EQ(1, std::count(Pages.begin(), Pages.end(), "Test Page"));
  EXPECT_TRUE(vcl::PaletteClasses("No Such Page").empty());
  // Only registered classes go on a page.
  EXPECT_THROW(vcl::RegisterComponents("Test Page", {"TNotRegistered"}), vcl::EClassNotFound);
  EXPECT_EQ(2u, vcl::PaletteClasses("Test Page").size());
  // Undoes the RegisterClass call above, leaving the class registry as the test found it.
  vcl::UnRegisterClass("TPaletteItem");
}

}  // namespace
