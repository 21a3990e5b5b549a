// Users and permissions on a network server: the server's users are its
// roles, and the server checks every access itself. This is the one place
// that maps the engine's users onto roles:
//   - a user name stands for the role of exactly that name, else for the
//     one role whose name differs from it only in case (unquoted names of
//     the server's statements keep no case); SYS and PUBLIC are no roles;
//   - `grant connect to U identified by P` makes or changes a login role,
//     `grant connect to U` a role that cannot log in (a group), `revoke
//     connect from U` drops the role after revoking what it was granted
//     here (refused while it owns objects in any database);
//   - DBA authority is membership in the role that owns the database (its
//     members act with the owner's rights); refused for a database owned
//     by a superuser, whose members could make themselves superusers;
//   - RESOURCE authority is CREATE on the schema new objects go to;
//   - table and view permissions and EXECUTE are the server's privileges.
// Code that runs statements as an object's owner (a procedure's body) asks
// here for the owner's role and for the texts that switch to it and back.
#pragma once

#include "dbsrv/DialectGrant.h"

#include <string>
#include <string_view>

namespace vdbsrv {

class Connection;
class Store;

struct NetworkRole {
  std::string name;  // as the server spells it
  bool canLogin = false;
  bool superuser = false;
};

// The role user stands for; false when there is none. Throws ServerError
// when the server fails.
bool FindNetworkRole(Store& store, std::string_view user, NetworkRole& role);

// The statement that makes the connection's next statements act with the
// rights of role (the connection's user must be a member of it, or a
// superuser), and the one that ends that.
std::string ActAsRoleText(std::string_view role);
inline constexpr const char* kActAsSelfText = "RESET ROLE";

// Carries out GRANT or REVOKE on a network server, inside the connection's
// transaction when one is open. The server decides who may: its refusals
// answer errPermissionDenied with its text. Throws ServerError as the
// embedded ExecuteGrant does (errUserNotFound, errTableNotFound,
// errProcedureNotFound, errPermissionDenied).
void ExecuteNetworkGrant(Connection& conn, const GrantStmt& grant);

}  // namespace vdbsrv
