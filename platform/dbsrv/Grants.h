// Carrying out GRANT and REVOKE: users and their passwords, DBA and
// RESOURCE authority, permissions on tables, views and procedures.
#pragma once

#include "dbsrv/DialectGrant.h"

namespace vdbsrv {

class Connection;

// Changes the security catalog inside the connection's transaction. The
// effective user needs DBA authority, except to change the own password or
// to grant on the own tables and procedures. Throws ServerError:
// errPermissionDenied, errUserNotFound, errTableNotFound,
// errProcedureNotFound, errItemExists.
void ExecuteGrant(Connection& conn, const GrantStmt& grant);

}  // namespace vdbsrv
