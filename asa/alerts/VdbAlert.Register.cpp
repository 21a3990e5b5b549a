// TAsaAlert's published properties for form files and its palette entry.
#include "asa/alerts/VdbAlert.h"
#include "rtl/ClassRegistry.h"
#include "rtl/Palette.h"

namespace vdb::VdbAlert {

namespace {

// Registers the VdbAsa classes first, then TAsaAlert for form files, with a factory that creates
// it on its owner, then puts it on the "VantorDB" palette page. SubscriptionType is written by one
// of its three names.
void RegisterAlert() {
  using A = TAsaAlert;
  VdbAsaRegisterClasses();
  vcl::RegisterClass(
      "TAsaAlert", [](vcl::TComponent* Owner) -> vcl::TComponent* { return new TAsaAlert(Owner); },
      {
          vcl::StringProperty("MessageNames", &A::MessageNames, &A::SetMessageNames),
          vcl::EnumProperty("SubscriptionType", {"mtByNames", "mtByUserID", "mtByUserIDAndNames"},
                            &A::SubscriptionType, &A::SetSubscriptionType,
                            std::optional<TSubscriptionType>(mtByNames)),
          vcl::ComponentProperty("Session", &A::GetSessionObject, &A::SetSessionObject),
          vcl::IntegerProperty("Timeout", &A::Timeout, &A::SetTimeout, 0),
      });
  vcl::RegisterComponents("VantorDB", {"TAsaAlert"});
}

}  // namespace

void Register() {
  // The static's initializer runs RegisterAlert on the first call only, and later calls find it
  // done. If RegisterAlert throws, the static stays uninitialized, so the next call tries again.
  static const bool Registered = (RegisterAlert(), true);
  (void)Registered;
}

}  // namespace vdb::VdbAlert
