// Keeping stored procedures and functions in the catalog: the definition text
// in vdbsys_procedure, one vdbsys_procparm row per parameter, RESULT column and
// return value (see CatalogViews.h).
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "dbsrv/ProcAst.h"

struct sqlite3;
struct sqlite3_stmt;

namespace vdbsrv {

/// Steps one statement: answers SQLITE_ROW or SQLITE_DONE, throws ServerError
/// otherwise. A connection passes its own Step, so that catalog changes join
/// its transaction and wait for locks like every other statement; without one
/// the statement is stepped directly.
using StepFn = std::function<int(sqlite3_stmt*)>;

/// A procedure as the catalog holds it.
struct StoredProcedure {
  int64_t procId = 0;
  int32_t creator = 0;
  std::string ownerName;
  std::string name;
  std::string definition;  ///< proc_defn
};

/// Stores Def as created by user Creator. An existing procedure of that name and
/// creator is replaced when Def says `or replace`, else ServerError errItemExists.
/// Answers the new proc_id. All rows change or none (a savepoint inside the
/// caller's transaction).
int64_t StoreProcedure(sqlite3* db, const ProcDefinition& def, int32_t creator, const StepFn& step = {});

/// Removes the procedure; false when there is none (IfExists callers ignore that).
/// Owner empty: the one of Creator, else the DBA's.
bool RemoveProcedure(sqlite3* db, std::string_view owner, std::string_view name, int32_t creator,
                     const StepFn& step = {});

/// Finds a procedure by [owner.]name the way a call resolves it: the named owner's,
/// or without owner the caller's own, then the DBA's. False when none exists.
/// Without a catalog of its own (db null: a network server's connection)
/// only the server's own procedures are found.
bool FindProcedure(sqlite3* db, std::string_view owner, std::string_view name, int32_t caller, StoredProcedure& found,
                   const StepFn& step = {});

/// The declared return type text of the stored function Name (any owner's, the
/// first found); false when there is no such function or no catalog.
bool FunctionReturnType(sqlite3* db, std::string_view name, std::string& typeText);

/// Whether Name is one of the procedures the server carries out itself.
bool IsBuiltinProcedure(std::string_view name);

/// The definition of one of the server's own procedures; false for another name.
bool FindBuiltinProcedure(std::string_view name, StoredProcedure& found);

/// Stores the server's own procedures (the alert procedures), owned by DBA.
void InstallBuiltinProcedures(sqlite3* db);

}  // namespace vdbsrv
