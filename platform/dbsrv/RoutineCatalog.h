// Procedures and functions in the server's own language over a PostgreSQL
// store. Each is a routine of PostgreSQL's catalog (so that every client of
// the database sees it, and its owner, privileges and dropping are
// PostgreSQL's own). The body starts with a comment holding the definition
// as written and the parameters as the catalog views list them
// ("/*vdb {json}*/"); the engine's interpreter runs that definition. Inside
// PostgreSQL's own SQL a function whose body only returns an expression of
// its parameters is an SQL function of that expression; any other routine
// there refuses to run ("not implemented").
#pragma once

#include "dbsrv/ProcAst.h"
#include "dbsrv/ProcCatalog.h"
#include "dbsrv/Store.h"

#include <functional>
#include <string>
#include <string_view>

namespace vdbsrv {

/// Steps a statement in the connection's transaction; answers kStoreRow or
/// kStoreDone, throws ServerError otherwise.
using StoreStepFn = std::function<int(StoreStatement&)>;

/// Finds a routine of the server's language as a call resolves it: the named
/// owner's (a role), or without owner the current role's, then the DBA's
/// (the database's owner), then any other one in the search path. procId is
/// its oid. False when there is none.
bool FindServerRoutine(Store& store, std::string_view owner, std::string_view name, StoredProcedure& found);

/// Stores Def as a routine of the current role (or of the role Def names).
/// An existing one of that owner and name is replaced when Def says `or
/// replace`, else ServerError errItemExists. Only its owner may execute it
/// until it grants more.
void StoreServerRoutine(Store& store, const ProcDefinition& def, const StoreStepFn& step);

/// Runs Run as the routine's owner: the role is taken for the time of the
/// call and given back, also when Run throws. Throws errPermissionDenied when
/// the current role may not execute it. A connection whose login role may not
/// take the owner's role runs the body under its own.
void RunAsServerRoutineOwner(Store& store, const StoredProcedure& proc, const std::function<void()>& run);

}  // namespace vdbsrv
