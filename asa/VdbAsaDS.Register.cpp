// TAsaDataset and TAsaStoredProc: the components, their published
// properties for form files and their place on the palette.
#include "asa/VdbAsa.Register.h"
#include "asa/VdbAsaDS.Dataset.h"
#include "asa/VdbAsaDS.StoredProc.h"
#include "core/VdbBasDS.Register.h"
#include "db/DB.h"
#include "rtl/ClassRegistry.h"
#include "rtl/Palette.h"

namespace vdb {

TAsaDataset::TAsaDataset(vcl::TComponent* AOwner) : TAsaCustomDataset(AOwner) { VdbAsaDSRegister(); }

TAsaStoredProc::TAsaStoredProc(vcl::TComponent* AOwner) : TAsaCustomStoredProc(AOwner) { VdbAsaDSRegister(); }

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
      "TVantorCustomDataset");
  vcl::RegisterComponents("VantorDB", {"TAsaDataset"});
}

void RegisterAsaStoredProc() {
  using P = TAsaStoredProc;
  // Params travel as "Params.Data" (DefineProperties).
  vcl::RegisterClass(
      "TAsaStoredProc", [](vcl::TComponent* Owner) -> vcl::TComponent* { return new TAsaStoredProc(Owner); },
      {
          vcl::ComponentProperty("Session", &P::Session, &P::SetSession),
          vcl::StringProperty("StoredProcName", &P::StoredProcName, &P::SetStoredProcName),
      },
      "TVantorCustomStoredProc");
  vcl::RegisterComponents("VantorDB", {"TAsaStoredProc"});
}

// Registered at start-up too, for forms read before any dataset exists.
const bool AsaDatasetRegistered = (VdbAsaDSRegister(), true);

}  // namespace

void VdbAsaDSRegister() {
  static const bool Registered = (VdbAsaRegisterClasses(), VdbBasDSRegisterClasses(), RegisterAsaDataset(),
                                   RegisterAsaStoredProc(), true);
  (void)Registered;
}

}  // namespace vdb
