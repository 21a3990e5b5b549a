// Feeds arbitrary text to the SQL dialect layer: it must answer a statement or a
// syntax error, never crash, hang or read outside the text.
#include <cstddef>
#include <cstdint>
#include <string>

#include "dbsrv/DialectStatement.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* Data, size_t Size) {
  std::string Text(reinterpret_cast<const char*>(Data), Size);
  vdbsrv::DialectHooks Hooks;
  Hooks.isVariable = [](std::string_view N) { return !N.empty() && (N[0] == 'v' || N[0] == 'V'); };
  Hooks.isStringName = [](std::string_view, std::string_view N) { return !N.empty() && N[0] == 's'; };
  Hooks.isOwner = [](std::string_view N) { return vdbsrv::SameName(N, "dba"); };
  // Names the engine checks owners against must be views of the text's own names.
  Hooks.ownerName = [](std::string_view Owner, std::string_view Name) {
    if (!vdbsrv::SameName(Owner, "dba") || Name.size() > (1u << 20)) __builtin_trap();
  };
  vdbsrv::DialectResult R = vdbsrv::ParseStatement(Text, Hooks);
  if (R.ok && R.statement.tailOffset > Size) __builtin_trap();
  if (R.ok && R.statement.kind == vdbsrv::dsGrant) {
    // A grant names at least one user, a password for each when it has any,
    // and some permission when it is about a table.
    const vdbsrv::GrantStmt& G = R.statement.grant;
    if (G.users.empty() || (G.hasPasswords && G.passwords.size() != G.users.size())) __builtin_trap();
    if (!G.hasPasswords && !G.passwords.empty()) __builtin_trap();
    if (G.kind == vdbsrv::gkTable && (G.privileges == 0 || G.privileges > vdbsrv::tpAll)) __builtin_trap();
    if ((G.kind == vdbsrv::gkTable || G.kind == vdbsrv::gkExecute) && G.object.empty()) __builtin_trap();
    if (G.revoke && G.hasPasswords) __builtin_trap();
  }
  if (!R.ok && (R.error.pos.offset < 0 || static_cast<size_t>(R.error.pos.offset) > Size)) __builtin_trap();
  for (auto [B, E] : vdbsrv::SplitStatements(Text))
    if (B > E || E > Size) __builtin_trap();
  return 0;
}
