/*
 * Wraps SQLite's prepare and step behind StmtPtr, whose deleter finalizes the statement. The
 * throwing helpers hand any failing result code, with its handle, to ThrowSqlite.
 */
#include "dbsrv/Stmt.h"

#include "dbsrv/Errors.h"

#include <sqlite3.h>

namespace vdbsrv {

void StmtFinalizer::operator()(sqlite3_stmt* st) const { sqlite3_finalize(st); }

int TryPrepareStmt(sqlite3* db, std::string_view sql, StmtPtr& st, const char** tail, unsigned flags) {
  sqlite3_stmt* raw = nullptr;
  const int rc = sqlite3_prepare_v3(db, sql.data(), static_cast<int>(sql.size()), flags, &raw, tail);
  st.reset(raw);
  if (rc != SQLITE_OK) st.reset();
  return rc;
}

StmtPtr PrepareStmt(sqlite3* db, std::string_view sql) {
  StmtPtr st;
  if (int rc = TryPrepareStmt(db, sql, st); rc != SQLITE_OK) ThrowSqlite(db, rc);
  return st;
}

int StepStmt(sqlite3* db, sqlite3_stmt* st) {
  const int rc = sqlite3_step(st);
  // Busy, locked or error codes throw; callers see only a row or the end.
  if (rc != SQLITE_ROW && rc != SQLITE_DONE) ThrowSqlite(db, rc);
  return rc;
}

}  // namespace vdbsrv
