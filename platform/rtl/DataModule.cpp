#include "rtl/DataModule.h"

#include "rtl/Application.h"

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

}  // namespace vcl
