// TAsaDataset: the component, its published properties for form files and
// its place on the palette.
#include "asa/VdbAsa.Register.h"
#include "asa/VdbAsaDS.Dataset.h"
#include "db/DB.h"
#include "rtl/ClassRegistry.h"
#include "rtl/Palette.h"

namespace vdb {

TAsaDataset::TAsaDataset(vcl::TComponent* AOwner) : TAsaCustomDataset(AOwner) { VdbAsaDSRegister(); }

namespace {

void RegisterAsaDataset() {
  using D = TAsaDataset;
  vcl::RegisterClass(
      "TAsaDataset", [](vcl::TComponent* Owner) -> vcl::TComponent* { return new TAsaDataset(Owner); },
      {
          // The session and the master come before the text that needs them.
          vcl::ComponentProperty("Session", &D::Session, &D::SetSession),
          vcl::ComponentProperty("DataSource", &D::DataSource, &D::SetDataSource),
          vcl::EnumProperty("CursorType",
                            {"actDefault", "actDynamicScroll", "actFixedScroll", "actInsensitive", "actNoScroll",
                             "actUnique"},
                            &D::CursorType, &D::SetCursorType, std::optional<TAsaCursorType>(actDefault)),
          vcl::BooleanProperty("ParamCheck", &D::ParamCheck, &D::SetParamCheck, true),
          vcl::BooleanProperty("ReadOnly", &D::ReadOnly, &D::SetReadOnly, true),
          vcl::BooleanProperty("SyncInserts", &D::SyncInserts, &D::SetSyncInserts, false),
          vcl::StringsProperty("SQL", &D::SQL),
      },
      "TDataSet");
  vcl::RegisterComponents("VantorDB", {"TAsaDataset"});
}

// Registered at start-up too, for forms read before any dataset exists.
const bool AsaDatasetRegistered = (VdbAsaDSRegister(), true);

}  // namespace

void VdbAsaDSRegister() {
  static const bool Registered = (VdbAsaRegisterClasses(), vcl::DBRegisterClasses(), RegisterAsaDataset(), true);
  (void)Registered;
}

}  // namespace vdb
