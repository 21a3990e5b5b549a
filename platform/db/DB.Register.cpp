// The published properties of the framework's classes for form files.
#include "db/DB.h"
#include "rtl/ClassRegistry.h"

namespace vcl {

namespace {

void RegisterDataSet() {
  // Abstract: descendants register below it with their factories. Active
  // comes first so that it is read, and kept until Loaded, before anything
  // a descendant needs to open.
  RegisterClass("TDataSet", nullptr,
                {
                    BooleanProperty("Active", &TDataSet::Active, &TDataSet::SetActive, false),
                    BooleanProperty("AutoCalcFields", &TDataSet::AutoCalcFields, &TDataSet::SetAutoCalcFields, true),
                });
}

void RegisterDataSource() {
  RegisterClass(
      "TDataSource", [](TComponent* Owner) -> TComponent* { return new TDataSource(Owner); },
      {
          BooleanProperty("AutoEdit", &TDataSource::AutoEdit, &TDataSource::SetAutoEdit, true),
          ComponentProperty("DataSet", &TDataSource::DataSet, &TDataSource::SetDataSet),
          BooleanProperty("Enabled", &TDataSource::Enabled, &TDataSource::SetEnabled, true),
      });
}

// Registered at start-up too, for forms read before any dataset exists.
const bool DBClassesRegistered = (DBRegisterClasses(), true);

}  // namespace

void DBRegisterClasses() {
  static const bool Registered = (RegisterDataSet(), RegisterDataSource(), true);
  (void)Registered;
}

}  // namespace vcl
