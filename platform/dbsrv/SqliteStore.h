// The embedded backend of the store: one SQLite handle on the database's
// file. The server's own catalog, its users and permissions, alerts, the
// transaction log and procedures work on the handle itself (Handle()).
#pragma once

#include "dbsrv/Store.h"

struct sqlite3;
struct sqlite3_stmt;

namespace vdbsrv {

class SqliteStatement final : public StoreStatement {
 public:
  // owned: finalized with this object; else a view of a statement someone
  // else finalizes.
  SqliteStatement(sqlite3_stmt* st, bool owned) : st_(st), owned_(owned) {}
  ~SqliteStatement() override;
  SqliteStatement(const SqliteStatement&) = delete;
  SqliteStatement& operator=(const SqliteStatement&) = delete;

  sqlite3_stmt* Raw() const { return st_; }

  int ParameterCount() const override;
  void Bind(int index, const SqlValue& v) override;
  void ClearBindings() override;
  int Step() override;
  void Reset() override;
  bool Busy() const override;
  bool ReadOnly() const override;
  int ColumnCount() const override;
  SqlValue Column(int c) const override;
  StoreColumn Describe(int c) const override;
  const char* Text() const override;
  std::string ExpandedText() const override;

 private:
  sqlite3_stmt* st_;
  bool owned_;
};

class SqliteStore final : public Store {
 public:
  // Takes ownership of handle (unless owned is false: a view of a handle
  // someone else closes); closing with an open transaction rolls it back.
  explicit SqliteStore(sqlite3* handle, bool owned = true) : db_(handle), owned_(owned) {}
  ~SqliteStore() override;
  SqliteStore(const SqliteStore&) = delete;
  SqliteStore& operator=(const SqliteStore&) = delete;

  sqlite3* Handle() const { return db_; }

  int Prepare(std::string_view sql, StatementPtr& st, const char** tail = nullptr, bool persistent = false) override;
  int Exec(const char* sql) override;
  // SQLite's one isolation level: the transaction's snapshot.
  int Begin(int isolation) override;
  int Commit() override;
  int Rollback() override;
  bool InTransaction() const override;
  int64_t Changes() const override;
  int64_t LastInsertId() const override;
  Dialect Speaks() const override { return sqlSqlite; }
  std::string RowKey(const std::string&) override { return "rowid"; }
  // The server's messages come through the connection's SQL functions.
  void OnMessage(std::function<void(std::string_view)>) override {}
  // The connection's progress handler on the handle does this.
  void OnWait(std::function<bool()>) override {}
  void Interrupt() override;
  Error ErrorOf(int rc) const override;

 private:
  sqlite3* db_;
  bool owned_;
};

}  // namespace vdbsrv
