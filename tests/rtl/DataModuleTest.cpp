/*
 * Checks that a data module appears in the global application's data-module list from construction
 * to destruction, counted from the modules already there, and that OnCreate and OnDestroy each
 * fire once, in that order.
 */
#include "rtl/DataModule.h"

#include <gtest/gtest.h>

#include "rtl/Application.h"

namespace {

using vcl::TComponent;

TEST(DataModule, ListedFromCreationToDestructionWithEvents) {
  const int32_t Before = vcl::Application->DataModuleCount();
  std::string Log;
  {
    class TModule : public vcl::TDataModule {
     public:
      explicit TModule(std::string& Log) : TDataModule(nullptr) {
        OnCreate = [&Log](vcl::TObject*) { Log += "create;"; };
        OnDestroy = [&Log](vcl::TObject*) { Log += "destroy;"; };
        // The owned child is what ComponentCount counts below.
        new TComponent(this);  // owned, freed after OnDestroy
        DoCreate();
      }
    } Module(Log);
    EXPECT_EQ(vcl::Application->DataModuleCount(), Before + 1);
    EXPECT_EQ(vcl::Application->DataModules(Before), &Module);
    EXPECT_EQ(Module.ComponentCount(), 1);
  }
  EXPECT_EQ(Log, "create;destroy;");
  EXPECT_EQ(vcl::Application->DataModuleCount(), Before);
}

}  // namespace

