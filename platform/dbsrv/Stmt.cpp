#include "dbsrv/Stmt.h"

#include "dbsrv/Errors.h"

#include <sqlite3.h>

namespace vdbsrv {

void StmtFinalizer::operator()(sqlite3_stmt* st) const { sqlite3_finalize(st); }

StmtPtr PrepareStmt(sqlite3* db, const char* sql) {
  sqlite3_stmt* raw = nullptr;
  int rc = sqlite3_prepare_v2(db, sql, -1, &raw, nullptr);
  StmtPtr st(raw);
  if (rc != SQLITE_OK) ThrowSqlite(db, rc);
  return st;
}

}  // namespace vdbsrv
