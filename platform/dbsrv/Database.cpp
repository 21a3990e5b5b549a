#include "dbsrv/Database.h"

#include "dbsrv/Alerts.h"
#include "dbsrv/Catalog.h"
#include "dbsrv/CatalogViews.h"
#include "dbsrv/Connection.h"
#include "dbsrv/Errors.h"
#include "dbsrv/Stmt.h"
#include "dbsrv/Users.h"

#include <sqlite3.h>

#include <algorithm>
#include <filesystem>

namespace vdbsrv {

namespace {

bool TempSchemaEmpty(sqlite3* db) {
  StmtPtr st;
  return TryPrepareStmt(db, "SELECT count(*) FROM temp.sqlite_schema", st) == SQLITE_OK &&
         sqlite3_step(st.get()) == SQLITE_ROW && sqlite3_column_int(st.get(), 0) == 0;
}

std::string CheckedFile(const std::string& file) {
  std::error_code ec;
  if (file.empty() || !std::filesystem::is_regular_file(file, ec)) throw ServerError(errDatabaseNotFound, file);
  return file;
}

}  // namespace

Database::Database(std::string file, std::string name, std::string engineName, std::string engineVersion, bool autoStop)
    : file_(CheckedFile(file)),
      name_(std::move(name)),
      engineName_(std::move(engineName)),
      engineVersion_(std::move(engineVersion)),
      autoStop_(autoStop),
      log_(std::make_unique<TransactionLog>([&] {
        // Check the file before the log beside it is created.
        sqlite3* db = OpenHandle(false);
        try {
          CheckCatalog(db);
          EnsureCatalogTables(db);
          EnsureSecurityCatalog(db);
          // Connections then find the catalog views in the schema instead of
          // creating their own; a file that cannot take them still works.
          StoreCatalogViews(db);
          if (StmtPtr st;
              TryPrepareStmt(db, "PRAGMA page_size", st) == SQLITE_OK && sqlite3_step(st.get()) == SQLITE_ROW)
            pageSize_ = sqlite3_column_int(st.get(), 0);
          committedRecord_ = TransactionLog::CommittedRecord(db);
          // A file touched by other tools may have left WAL mode.
          sqlite3_exec(db, "PRAGMA journal_mode=WAL", nullptr, nullptr, nullptr);
        } catch (...) {
          sqlite3_close_v2(db);
          throw;
        }
        // The first connection takes the handle, so that the file's schema is
        // not read twice. Only a handle the checks left as a new one would be
        // is kept: nothing changed through it, nothing in its TEMP schema.
        if (sqlite3_total_changes64(db) == 0 && TempSchemaEmpty(db))
          startHandle_.reset(db);
        else
          sqlite3_close_v2(db);
        return TransactionLog::PathFor(file_);
      }())) {
  // A crash between writing a record ahead and committing its transaction
  // left a record the database does not hold.
  log_->DropUncommitted(committedRecord_);
}

Database::Database(Remote, std::string name, std::string engineName, std::string engineVersion,
                   std::string address)
    : name_(std::move(name)),
      engineName_(std::move(engineName)),
      engineVersion_(std::move(engineVersion)),
      address_(std::move(address)),
      autoStop_(false) {}

Database::~Database() = default;

void Database::HandleCloser::operator()(sqlite3* db) const { sqlite3_close_v2(db); }

sqlite3* Database::ConnectionHandle() {
  {
    std::lock_guard lock(startHandleMu_);
    if (startHandle_) return startHandle_.release();
  }
  return OpenHandle(false);
}

void Database::CloseStartHandle() {
  std::lock_guard lock(startHandleMu_);
  startHandle_.reset();
}

AlertStore& Database::Alerts() {
  std::lock_guard lock(alertsMu_);
  if (!alerts_) alerts_ = std::make_unique<AlertStore>(*this);
  return *alerts_;
}

sqlite3* Database::OpenHandle(bool readOnly) const {
  sqlite3* db = nullptr;
  // No lock inside SQLite around every call (a round trip per column value):
  // a connection's handle is used only inside its request bracket, one thread
  // at a time; other threads only interrupt it, which SQLite allows in any
  // mode. A backup's source handle stays with the one call that opens it.
  int flags = (readOnly ? SQLITE_OPEN_READONLY : SQLITE_OPEN_READWRITE) | SQLITE_OPEN_NOMUTEX;
  int rc = sqlite3_open_v2(file_.c_str(), &db, flags, nullptr);
  if (rc != SQLITE_OK) {
    Error e = MapSqliteError(db, rc);
    sqlite3_close_v2(db);
    if (e.code == errDatabaseNotFound) throw ServerError(errDatabaseNotFound, file_);
    throw ServerError(errUnableToStartDatabase, e.message);
  }
  sqlite3_extended_result_codes(db, 1);
  sqlite3_exec(db, "PRAGMA foreign_keys=ON", nullptr, nullptr, nullptr);
  // A file that is not ours fails here harmlessly; the catalog check reports it.
  InstallCatalogViews(db);
  return db;
}

void Database::Attach(Connection* c) {
  std::lock_guard lock(mu_);
  connections_.push_back(c);
}

void Database::Detach(Connection* c) {
  std::lock_guard lock(mu_);
  connections_.erase(std::remove(connections_.begin(), connections_.end(), c), connections_.end());
}

std::vector<Connection*> Database::Connections() const {
  std::lock_guard lock(mu_);
  return connections_;
}

size_t Database::ConnectionCount() const {
  std::lock_guard lock(mu_);
  return connections_.size();
}

bool Database::OtherTransactionsOpen(const Connection* except) const {
  std::lock_guard lock(mu_);
  for (const Connection* c : connections_)
    if (c != except && c->InTransaction()) return true;
  return false;
}

}  // namespace vdbsrv
