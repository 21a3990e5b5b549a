// The published properties of TAsaSession and TAsaSQL for form files.
#include "asa/VdbAsa.h"
#include "rtl/ClassRegistry.h"
#include "rtl/Palette.h"

namespace vdb {

namespace {

// Registers TAsaSession by class name: a factory that builds the session for its owner, the
// published properties with their getters, setters and defaults, and the class name TVantorSession
// given last.
void RegisterAsaSession() {
  using S = TAsaSession;
  // Each property pairs a getter with its setter; the trailing value (dblib7.dll, stClient,
  // atUnchanged, false, true) is the default for that property.
  vcl::RegisterClass(
      "TAsaSession", [](vcl::TComponent* Owner) -> vcl::TComponent* { return new TAsaSession(Owner); },
      {
          // The frame's property again, with this session's default file.
          vcl::StringProperty("LibraryFile", &S::LibraryFile, &S::SetLibraryFile, std::string("dblib7.dll")),
          vcl::StringProperty("ClientParams", &S::ClientParams, &S::SetClientParams),
          vcl::StringProperty("LoginEngineName", &S::LoginEngineName, &S::SetLoginEngineName),
          vcl::StringProperty("ServerParams", &S::ServerParams, &S::SetServerParams),
          vcl::EnumProperty("ServerType", {"stClient", "stServer", "stWorkgroup"}, &S::ServerType,
                            &S::SetServerType, std::optional<TAsaServerType>(stClient)),
          vcl::EnumProperty("TransIsolation",
                            {"atUnchanged", "atReadUncommitted", "atReadCommitted", "atReapeatableRead",
                             "atSerializable"},
                            &S::TransIsolation, &S::SetTransIsolation, std::optional<TAsaTransIsolation>(atUnchanged)),
          vcl::BooleanProperty("TrimBlanks", &S::TrimBlanks, &S::SetTrimBlanks, false),
          vcl::BooleanProperty("WantRowCounts", &S::WantRowCounts, &S::SetWantRowCounts, true),
      },
      "TVantorSession");
  // Places TAsaSession on the "VantorDB" palette page, after its class registration above.
  vcl::RegisterComponents("VantorDB", {"TAsaSession"});
}

// Registers TAsaSQL the same way, publishing only CursorType and TransIsolation, with defaults
// actDefault and atUnchanged.
void RegisterAsaSQL() {
  using Q = TAsaSQL;
  vcl::RegisterClass(
      "TAsaSQL", [](vcl::TComponent* Owner) -> vcl::TComponent* { return new TAsaSQL(Owner); },
      {
          vcl::EnumProperty("CursorType",
                            {"actDefault", "actDynamicScroll", "actFixedScroll", "actInsensitive", "actNoScroll",
                             "actUnique"},
                            &Q::CursorType, &Q::SetCursorType, std::optional<TAsaCursorType>(actDefault)),
          vcl::EnumProperty("TransIsolation",
                            {"atUnchanged", "atReadUncommitted", "atReadCommitted", "atReapeatableRead",
                             "atSerializable"},
                            &Q::TransIsolation, &Q::SetTransIsolation, std::optional<TAsaTransIsolation>(atUnchanged)),
      },
      "TVantorSQL");
  // Places TAsaSQL on the same "VantorDB" palette page as the session.
  vcl::RegisterComponents("VantorDB", {"TAsaSQL"});
}

// Registered at start-up, for forms read before anyone asked.
const bool AsaClassesRegistered = (VdbAsaRegisterClasses(), true);

}  // namespace

void VdbAsaRegisterClasses() {
  // A function-local static is initialised once, so the start-up call and any later calls register
  // only once, in this order: base classes, then the session, then the statement.
  static const bool Registered = (VdbRegisterBaseClasses(), RegisterAsaSession(), RegisterAsaSQL(), true);
  (void)Registered;
}

}  // namespace vdb
