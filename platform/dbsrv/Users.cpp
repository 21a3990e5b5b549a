/*
 * Brings an older database's security catalog up to date, reads one user's login row, checks a
 * password against it, and rewrites a matching plain password as a hash. FindLogin copies the row
 * and the database's hash cost into a LoginRecord. CheckLogin then works on that record alone,
 * without touching the database. UpgradePassword takes the same record, so its UPDATE can require
 * the row to be unchanged. FindLogin selects the hashed column that EnsureSecurityCatalog adds to
 * older files.
 */
#include "dbsrv/Users.h"

#include "dbsrv/Catalog.h"
#include "dbsrv/Errors.h"
#include "dbsrv/Stmt.h"

#include <sodium.h>
#include <sqlite3.h>

#include <memory>

namespace vdbsrv {

namespace {

// sqlite3_exec runs each statement of a semicolon-separated batch in turn; any failure becomes a
// thrown error through ThrowSqlite.
void Exec(sqlite3* db, const char* sql) {
  int rc = sqlite3_exec(db, sql, nullptr, nullptr, nullptr);
  if (rc != SQLITE_OK) ThrowSqlite(db, rc);
}

bool HasColumn(sqlite3* db, const char* table, const char* column) {
  // Looked up in the schema SQLite holds; no statement to prepare at every start.
  return sqlite3_table_column_metadata(db, "main", table, column, nullptr, nullptr, nullptr, nullptr, nullptr) ==
         SQLITE_OK;
}

}  // namespace

void EnsureSecurityCatalog(sqlite3* db) {
  // Each check stands for a whole group of changes: dbaauth for the three user columns, and
  // vdbsys_procperm.grantee for both permission tables.
  if (HasColumn(db, "vdbsys_user", "dbaauth") && HasColumn(db, "vdbsys_procperm", "grantee")) return;
  // The savepoint makes the ALTERs and CREATEs land together or not at all, and it also nests
  // inside any transaction already open on the connection.
  Exec(db, "SAVEPOINT vdbsys_security");
  try {
    // The three ADD COLUMNs and the UPDATE run as one batch, so they are skipped together once
    // dbaauth exists; user ids 0 and 1 get both authorities.
    if (!HasColumn(db, "vdbsys_user", "dbaauth"))
      Exec(db,
           "ALTER TABLE vdbsys_user ADD COLUMN hashed INTEGER NOT NULL DEFAULT 0;"
           "ALTER TABLE vdbsys_user ADD COLUMN dbaauth INTEGER NOT NULL DEFAULT 0;"
           "ALTER TABLE vdbsys_user ADD COLUMN resourceauth INTEGER NOT NULL DEFAULT 0;"
           "UPDATE vdbsys_user SET dbaauth = 1, resourceauth = 1 WHERE user_id IN (0, 1);");
    Exec(db,
         "CREATE TABLE IF NOT EXISTS vdbsys_tableperm(table_name TEXT NOT NULL COLLATE NOCASE,"
         " grantee INTEGER NOT NULL, grantor INTEGER NOT NULL, selectauth INTEGER NOT NULL DEFAULT 0,"
         " insertauth INTEGER NOT NULL DEFAULT 0, updateauth INTEGER NOT NULL DEFAULT 0,"
         " deleteauth INTEGER NOT NULL DEFAULT 0, PRIMARY KEY(table_name, grantee));"
         "CREATE TABLE IF NOT EXISTS vdbsys_procperm(proc_id INTEGER NOT NULL, grantee INTEGER NOT NULL,"
         " grantor INTEGER NOT NULL, PRIMARY KEY(proc_id, grantee));");
    Exec(db, "RELEASE vdbsys_security");
  } catch (...) {
    // Errors from the rollback are ignored so that the original exception is the one rethrown.
    sqlite3_exec(db, "ROLLBACK TO vdbsys_security; RELEASE vdbsys_security", nullptr, nullptr, nullptr);
    throw;
  }
}

HashCost DatabaseHashCost(sqlite3* db) {
  StmtPtr st = PrepareStmt(db, "SELECT value FROM main.vdbsys_info WHERE name = 'password_hash_cost'");
  // A missing row or a NULL value leaves the interactive default.
  HashCost cost = hcInteractive;
  if (sqlite3_step(st.get()) == SQLITE_ROW) {
    const unsigned char* text = sqlite3_column_text(st.get(), 0);
    if (text) ParseHashCost(reinterpret_cast<const char*>(text), cost);
  }
  return cost;
}

LoginRecord FindLogin(sqlite3* db, std::string_view user) {
  LoginRecord login;
  login.cost = DatabaseHashCost(db);
  StmtPtr st = PrepareStmt(db, "SELECT user_id, password, hashed FROM main.vdbsys_user WHERE user_name = ?");
  sqlite3_bind_text(st.get(), 1, user.data(), static_cast<int>(user.size()), SQLITE_TRANSIENT);
  int rc = sqlite3_step(st.get());
  // An unknown user returns with userId -1 but with cost filled in, so CheckLogin can still spend
  // a hash's time.
  if (rc == SQLITE_DONE) return login;
  if (rc != SQLITE_ROW) ThrowSqlite(db, rc);
  login.userId = sqlite3_column_int(st.get(), 0);
  login.hasPassword = sqlite3_column_type(st.get(), 1) != SQLITE_NULL;
  login.hashed = sqlite3_column_int(st.get(), 2) != 0;
  // The value is read as a blob with its byte count, so embedded zero bytes are kept.
  if (login.hasPassword)
    login.stored.assign(reinterpret_cast<const char*>(sqlite3_column_blob(st.get(), 1)),
                        static_cast<size_t>(sqlite3_column_bytes(st.get(), 1)));
  return login;
}

bool CheckLogin(const LoginRecord& login, std::string_view password) {
  if (login.userId < 0 || !login.hasPassword) {
    // Hashing at the database's cost makes a missing user or a NULL password take about as long as
    // a real check.
    VerifyNothing(login.cost, password);
    return false;
  }
  if (login.hashed) return VerifyPassword(login.stored, password);
  // A plain password of an older file: compared in constant time.
  bool same = login.stored.size() == password.size() &&
              sodium_memcmp(login.stored.data(), password.data(), password.size()) == 0;
  return same;
}

void UpgradePassword(sqlite3* db, const LoginRecord& login, std::string_view password) {
  if (login.hashed || login.userId < 0) return;
  std::string hash = HashPassword(password, login.cost);
  StmtPtr st;
  // Only the row as it was read: a password changed meanwhile stays.
  if (TryPrepareStmt(db,
                     "UPDATE main.vdbsys_user SET password = ?1, hashed = 1 WHERE user_id = ?2 AND hashed = 0"
                     " AND password = ?3",
                     st) != SQLITE_OK)
    return;
  sqlite3_bind_text(st.get(), 1, hash.data(), static_cast<int>(hash.size()), SQLITE_TRANSIENT);
  sqlite3_bind_int(st.get(), 2, login.userId);
  // Binding the plain text read by FindLogin as ?3 means the UPDATE matches only while the row
  // still holds it.
  sqlite3_bind_text(st.get(), 3, login.stored.data(), static_cast<int>(login.stored.size()), SQLITE_TRANSIENT);
  // The step result is not checked, so a busy or locked database simply leaves the row unchanged.
  sqlite3_step(st.get());
}

}  // namespace vdbsrv
