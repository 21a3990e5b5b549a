// The network backend of the store: one libpq connection to a PostgreSQL
// server. Statements are prepared on the server under names of their own;
// a step runs the statement on its first call and walks its rows after.
// Inside a transaction every statement runs under a savepoint, so that a
// failed one is undone alone and the transaction goes on, as on the
// embedded backend.
#pragma once

#include "dbsrv/Store.h"

#include <memory>
#include <string>
#include <vector>

namespace vdbsrv {

struct PgLink;

class PgStatement final : public StoreStatement {
 public:
  ~PgStatement() override;
  PgStatement(const PgStatement&) = delete;
  PgStatement& operator=(const PgStatement&) = delete;

  int ParameterCount() const override { return static_cast<int>(params_.size()); }
  void Bind(int index, const SqlValue& v) override;
  void ClearBindings() override;
  int Step() override;
  void Reset() override;
  bool Busy() const override;
  bool ReadOnly() const override { return readOnly_; }
  int ColumnCount() const override { return static_cast<int>(columns_.size()); }
  SqlValue Column(int c) const override;
  StoreColumn Describe(int c) const override;
  const char* Text() const override { return text_.c_str(); }
  std::string ExpandedText() const override { return text_; }

 private:
  friend class PgStore;
  enum ValueKind : uint8_t { vkText, vkInteger, vkDouble, vkBool, vkBytes, vkClock, vkZonedClock };
  struct ColumnSlot {
    std::string name;
    std::string declaredType;
    std::string table, column;  // where the value is read from; empty for an expression
    bool notNull = false;       // the table's column is NOT NULL
    ValueKind kind = vkText;
    mutable std::string bytes;  // the current row's value decoded (vkBytes) or its fraction widened (vkClock)
  };
  struct Param {
    bool null = true;
    bool binary = false;
    std::string text;  // the value as sent (kept: the server reads it at the step)
  };

  PgStatement(std::shared_ptr<PgLink> link, std::string name, std::string text, int params, bool readOnly);

  std::shared_ptr<PgLink> link_;
  std::string name_;  // of the server's prepared statement
  std::string text_;  // as prepared, with $n markers
  bool readOnly_;
  std::vector<ColumnSlot> columns_;
  std::vector<Param> params_;
  std::vector<const char*> values_;
  std::vector<int> lengths_, formats_;
  void* result_ = nullptr;  // PGresult of the run
  int rows_ = 0;
  int row_ = -1;
  bool ran_ = false;
};

class PgStore final : public Store {
 public:
  // Connects; throws ServerError (-103 bad user or password, -83 no such
  // database, -100 no server there).
  PgStore(const std::string& host, const std::string& port, const std::string& database, const std::string& user,
          const std::string& password);
  ~PgStore() override;
  PgStore(const PgStore&) = delete;
  PgStore& operator=(const PgStore&) = delete;

  // True when a server answers at host and port (refusing a login or not).
  static bool Ping(const std::string& host, const std::string& port);

  // The server's version, e.g. "15.18".
  std::string ServerVersion() const;

  int Prepare(std::string_view sql, StatementPtr& st, const char** tail = nullptr, bool persistent = false) override;
  int Exec(const char* sql) override;
  int Begin(int isolation) override;
  int Commit() override;
  int Rollback() override;
  bool InTransaction() const override;
  int64_t Changes() const override;
  int64_t LastInsertId() const override { return 0; }
  Dialect Speaks() const override { return sqlPostgres; }
  const char* RowKey() const override { return "ctid"; }
  void OnMessage(std::function<void(std::string_view)> receiver) override;
  void OnWait(std::function<bool()> tick) override;
  void Interrupt() override;
  Error ErrorOf(int rc) const override;

 private:
  // Reads the names of the tables (by oid) not read yet.
  void LoadTables(const std::vector<unsigned>& oids);

  std::shared_ptr<PgLink> link_;
};

// The PostgreSQL text of sql's first statement with its `?` and `?n`
// markers as `$n`; end receives where that statement ends (after its `;`),
// params the number of markers. Quotes, comments and dollar quotes are kept.
std::string PgStatementText(std::string_view sql, size_t& end, int& params);

// The server's code for a SQLSTATE and the server's text.
Error MapSqlState(std::string_view state, std::string_view text, std::string_view constraint = {});

}  // namespace vdbsrv
