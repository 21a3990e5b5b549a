// TDataModule: a non-visual container of components that lives in the
// application's list of data modules from its creation to its destruction.
#pragma once

#include <string>

#include "rtl/Components.h"
#include "rtl/System.h"

namespace vcl {

class TDataModule : public TComponent {
 public:
  // Enters Application's list of data modules.
  explicit TDataModule(TComponent* AOwner);
  // Fires OnDestroy, then leaves the list; owned components go after that.
  ~TDataModule() override;
  std::string ClassName() const override { return "TDataModule"; }

  // Fired by DoCreate, which a descendant calls once its components exist.
  TNotifyEvent OnCreate;
  TNotifyEvent OnDestroy;

 protected:
  // Runs OnCreate; an exception from it goes to the application's handler,
  // as a failing creation handler does not stop the program.
  void DoCreate();
};

// Registers TDataModule for form files (the root of a designed data
// module); idempotent. Runs at start-up as well.
void RegisterDataModuleClass();

}  // namespace vcl
