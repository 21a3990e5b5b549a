/*
 * Adapts a SQLite handle and its prepared statements to the store's interfaces. SqliteStore
 * prepares text into SqliteStatement objects and runs transaction commands through sqlite3_exec.
 * Most methods forward to a single SQLite call, and ownership flags decide whether the destructors
 * finalize or close.
 */
#include "dbsrv/SqliteStore.h"

#include "dbsrv/Stmt.h"

#include <sqlite3.h>

namespace vdbsrv {

// Store result codes are SQLite's own values, so step and exec results pass through unmapped;
// compilation fails if they ever differ.
static_assert(kStoreOk == SQLITE_OK && kStoreError == SQLITE_ERROR && kStoreBusy == SQLITE_BUSY &&
              kStoreInterrupted == SQLITE_INTERRUPT && kStoreRow == SQLITE_ROW && kStoreDone == SQLITE_DONE);

// ---- statements ----

SqliteStatement::~SqliteStatement() {
  if (owned_) sqlite3_finalize(st_);
}

int SqliteStatement::ParameterCount() const { return sqlite3_bind_parameter_count(st_); }

void SqliteStatement::Bind(int index, const SqlValue& v) { BindValue(st_, index, v); }

void SqliteStatement::ClearBindings() { sqlite3_clear_bindings(st_); }

int SqliteStatement::Step() { return sqlite3_step(st_); }

void SqliteStatement::Reset() { sqlite3_reset(st_); }

bool SqliteStatement::Busy() const { return sqlite3_stmt_busy(st_); }

bool SqliteStatement::ReadOnly() const { return sqlite3_stmt_readonly(st_); }

int SqliteStatement::ColumnCount() const { return sqlite3_column_count(st_); }

// One call under the connection's mutex instead of one per accessor.
SqlValue SqliteStatement::Column(int c) const { return ValueOf(sqlite3_column_value(st_, c)); }

StoreColumn SqliteStatement::Describe(int c) const {
  StoreColumn d;
  d.name = sqlite3_column_name(st_, c);
  d.declaredType = sqlite3_column_decltype(st_, c);
  d.table = sqlite3_column_table_name(st_, c);
  d.column = sqlite3_column_origin_name(st_, c);
  return d;
}

const char* SqliteStatement::Text() const { return sqlite3_sql(st_); }

std::string SqliteStatement::ExpandedText() const {
  char* sql = sqlite3_expanded_sql(st_);
  // SQLite answers null here when memory runs out, which yields an empty string; its buffer must
  // be freed with sqlite3_free.
  std::string text = sql ? sql : "";
  sqlite3_free(sql);
  return text;
}

// ---- the handle ----

SqliteStore::~SqliteStore() {
  // sqlite3_close_v2 defers the actual close until every remaining statement is finalized.
  if (owned_) sqlite3_close_v2(db_);
}

int SqliteStore::Prepare(std::string_view sql, StatementPtr& st, const char** tail, bool persistent) {
  StmtPtr raw;
  // SQLITE_PREPARE_PERSISTENT tells SQLite the statement will be kept and reused many times.
  const int rc = TryPrepareStmt(db_, sql, raw, tail, persistent ? SQLITE_PREPARE_PERSISTENT : 0);
  // SQLITE_OK with no statement, as SQLite gives for empty text, also leaves st empty, so callers
  // check both.
  if (rc != SQLITE_OK || !raw) {
    st.reset();
    return rc;
  }
  st = std::make_unique<SqliteStatement>(raw.release(), true);
  return rc;
}

int SqliteStore::Exec(const char* sql) { return sqlite3_exec(db_, sql, nullptr, nullptr, nullptr); }

// IMMEDIATE takes the write lock now, so that a later write cannot fail
// after the transaction has read.
int SqliteStore::Begin(int /*isolation*/) { return Exec("BEGIN IMMEDIATE"); }

int SqliteStore::Commit() { return Exec("COMMIT"); }

int SqliteStore::Rollback() { return Exec("ROLLBACK"); }

// Autocommit off means a transaction is open.
bool SqliteStore::InTransaction() const { return !sqlite3_get_autocommit(db_); }

// Rows changed by the last completed INSERT, UPDATE or DELETE on this handle.
int64_t SqliteStore::Changes() const { return sqlite3_changes64(db_); }

int64_t SqliteStore::LastInsertId() const { return sqlite3_last_insert_rowid(db_); }

void SqliteStore::Interrupt() { sqlite3_interrupt(db_); }

Error SqliteStore::ErrorOf(int rc) const { return MapSqliteError(db_, rc); }

}  // namespace vdbsrv
