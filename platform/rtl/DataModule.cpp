/*
 * Keeps each data module in the application's list from construction to destruction, and hands
 * exceptions from its creation and destruction handlers to the application's handler.
 */
#include "rtl/DataModule.h"

#include "rtl/Application.h"
#include "rtl/ClassRegistry.h"

namespace vcl {

TDataModule::TDataModule(TComponent* AOwner) : TComponent(AOwner) { Application->RegisterDataModule(this); }

TDataModule::~TDataModule() {
  if (OnDestroy) {
    try {
      OnDestroy(this);
    } catch (...) {
      Application->HandleException(this);
    }
  }
  Application->UnregisterDataModule(this);
}

void TDataModule::DoCreate() {
  if (!OnCreate) return;
  try {
    OnCreate(this);
  } catch (...) {
    Application->HandleException(this);
  }
}

void RegisterDataModuleClass() {
  // The function-local static runs RegisterClass on the first call only, so later calls make no
  // second registration.
  static const bool Registered =
      (RegisterClass("TDataModule", [](TComponent* Owner) -> TComponent* { return new TDataModule(Owner); }), true);
  (void)Registered;
}

namespace {

const bool DataModuleRegistered = (RegisterDataModuleClass(), true);

}  // namespace

}  // namespace vcl
