/*
 * Creates a new server database file in WAL mode, holding its catalog tables, the SYS, PUBLIC and
 * DBA users and the password hash cost. All of it is written in one transaction, and the file and
 * its WAL companions are deleted if any step fails. CheckCatalog accepts a file only when its
 * format row can be read.
 */
#include "dbsrv/Catalog.h"

#include "dbsrv/Errors.h"
#include "dbsrv/Stmt.h"

#include <sqlite3.h>

#include <filesystem>
#include <memory>

namespace vdbsrv {

namespace {

// Lets unique_ptr close the handle on every exit, thrown ones included.
struct DbCloser {
  void operator()(sqlite3* db) const { sqlite3_close_v2(db); }
};

void Exec(sqlite3* db, const char* sql) {
  int rc = sqlite3_exec(db, sql, nullptr, nullptr, nullptr);
  if (rc != SQLITE_OK) ThrowSqlite(db, rc);
}

}  // namespace

void CreateDatabase(const std::string& path, std::string_view dbaUser, std::string_view dbaPassword, HashCost cost) {
  std::error_code ec;
  if (path.empty()) throw ServerError(errInvalidParameter, "empty database file name");
  if (std::filesystem::exists(path, ec)) throw ServerError(errItemExists, path);
  if (dbaUser.empty()) throw ServerError(errInvalidParameter, "empty DBA user name");
  sqlite3* raw = nullptr;
  int rc = sqlite3_open_v2(path.c_str(), &raw, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr);
  // The handle is owned before rc is checked, because SQLite may hand back a handle even when
  // opening fails, and that handle still needs closing.
  std::unique_ptr<sqlite3, DbCloser> db(raw);
  if (rc != SQLITE_OK) throw ServerError(errIoError, "cannot create " + path);
  try {
    // WAL lets the backup copy and readers run beside a writer.
    Exec(db.get(), "PRAGMA journal_mode=WAL");
    Exec(db.get(),
         "BEGIN;"
         "CREATE TABLE vdbsys_info(name TEXT PRIMARY KEY, value TEXT);"
         "CREATE TABLE vdbsys_user(user_id INTEGER PRIMARY KEY,"
         " user_name TEXT NOT NULL UNIQUE COLLATE NOCASE, password TEXT,"
         " hashed INTEGER NOT NULL DEFAULT 0, dbaauth INTEGER NOT NULL DEFAULT 0,"
         " resourceauth INTEGER NOT NULL DEFAULT 0);"
         "INSERT INTO vdbsys_info VALUES('format','1');"
         "INSERT INTO vdbsys_user VALUES(0,'SYS',NULL,0,1,1);"
         "INSERT INTO vdbsys_user VALUES(2,'PUBLIC',NULL,0,0,0);");
    const std::string hash = HashPassword(dbaPassword, cost);
    StmtPtr st = PrepareStmt(db.get(), "INSERT INTO vdbsys_user VALUES(1,?,?,1,1,1)");
    sqlite3_bind_text(st.get(), 1, dbaUser.data(), static_cast<int>(dbaUser.size()), SQLITE_TRANSIENT);
    sqlite3_bind_text(st.get(), 2, hash.data(), static_cast<int>(hash.size()), SQLITE_TRANSIENT);
    StepStmt(db.get(), st.get());
    std::string setting =
        std::string("INSERT INTO vdbsys_info VALUES('password_hash_cost','") + HashCostName(cost) + "')";
    Exec(db.get(), setting.c_str());
    Exec(db.get(), "COMMIT");
  } catch (...) {
    // The handle is closed first; then the file is removed, along with the -wal and -shm files
    // that WAL mode may have made.
    db.reset();
    std::filesystem::remove(path, ec);
    std::filesystem::remove(path + "-wal", ec);
    std::filesystem::remove(path + "-shm", ec);
    throw;
  }
}

void CheckCatalog(sqlite3* db) {
  StmtPtr st;
  int rc = TryPrepareStmt(db, "SELECT value FROM vdbsys_info WHERE name='format'", st);
  if (rc != SQLITE_OK) {
    std::string text = sqlite3_errmsg(db);
    // Only NOTADB and CORRUPT keep SQLite's message; any other failure, such as a missing
    // vdbsys_info table, reads as a foreign file.
    throw ServerError(errUnableToStartDatabase,
                      rc == SQLITE_NOTADB || rc == SQLITE_CORRUPT ? text : "not a database of this server");
  }
  rc = sqlite3_step(st.get());
  // The format row need only exist; its value is not compared.
  if (rc != SQLITE_ROW) throw ServerError(errUnableToStartDatabase, "not a database of this server");
}

}  // namespace vdbsrv
