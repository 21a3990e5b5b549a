// The network backend of the store: one libpq connection to a PostgreSQL
// server. Statements are prepared on the server under names of their own;
// a step runs the statement on its first call and walks its rows after.
// A cursor's statement instead reads its rows through a cursor on the
// server, a block at a time (a block that fails is read again a row at a
// time, so an error in a row reaches that row's step); a scrolling one
// moves the server's cursor to the row asked for, so a far jump reads only
// the rows from there on, and stays open at the end of its rows; outside a
// transaction the store opens one of
// its own for such cursors (the read transaction), ended when the last of
// them closes or when the connection begins its own. Those cursors are
// holdable, so a commit keeps them open.
// Inside a transaction every statement runs under a savepoint, so that a
// failed one is undone alone and the transaction goes on, as on the
// embedded backend. The savepoint of one statement is released with the
// setting of the next one, in the same round trip.
// The blocking options reach the server as its lock_timeout: a statement
// that waits longer for a row lock fails with the server's lock error.
#pragma once

#include "dbsrv/Store.h"

#include <deque>
#include <memory>
#include <string>
#include <vector>

namespace vdbsrv {

struct PgLink;
class PgAlertService;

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
  void ReadInBlocks(bool count, bool scroll) override;
  bool Counted(int64_t& rows) const override;
  bool Seekable() const override { return blocks_ && scroll_; }
  void Seek(int64_t row) override;
  int Count(int64_t& rows) override;

 private:
  friend class PgStore;
  friend struct PgLink;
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

  // Whether a cursor's rows are read through a cursor on the server, worked
  // out once: not for what the server cannot hold in one, nor for a lookup
  // by the table's primary key (at most one row, read whole by one run of
  // the prepared statement: one round trip, the plan prepared once).
  bool CursorReads();
  // Reading through a cursor on the server.
  int StepBlocks();
  // Declares the cursor and asks for the first block (one round trip).
  int Declare(int64_t skip);
  // Asks for the next block, at rows read before it.
  void AskBlock(std::string query, int64_t at);
  // Asks for the block after the one just received.
  void AskAhead();
  // The next result of the block asked for (null at its end).
  void* NextResult();
  // Keeps the rest of the block in flight: the connection is needed.
  void TakeBlock();
  // A failed declare or block: undoes it alone and forgets the cursor.
  int Abandon(void* failed, bool again = false);
  // Moves the cursor for the seek asked for and asks for the block there.
  int MoveTo();
  // Gives up the block in hand and the one on its way.
  void DiscardBlock();
  // Closes the server's cursor (without waiting for the answer).
  void CloseCursor();
  // Drops the results of the block in hand and of the one on its way;
  // keepFailure: answers the first that failed instead (the caller's).
  void* DropBlock(bool keepFailure = false);
  // The text with the bound values written in as literals; false when a
  // value cannot be (a text with a NUL byte).
  bool InlineText(std::string& out) const;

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
  bool userSavepoint_ = false;  // sets, releases or rolls back to a savepoint of the user's

  std::string source_;                 // the text as given (markers `?`), for the cursor's declaration
  std::vector<unsigned> paramTypes_;   // as the server deduced them
  bool blocks_ = false;                // read through a cursor on the server
  bool count_ = false;                 // count the rows at the declaration
  bool scroll_ = false;                // a scrolling cursor: declared SCROLL, Seek moves it
  int64_t seekTo_ = 0;                 // the row the next step reads from, by moving the cursor (0: none)
  bool declared_ = false;              // the server's cursor is open
  bool fetching_ = false;              // a block is on its way
  bool ahead_ = false;                 // ... asked for while the one before is read
  bool lastBlock_ = false;             // the block received is short: the last
  bool declaring_ = false;             // ... with the declaration
  bool savepoint_ = false;             // ... under the link's savepoint
  bool finished_ = false;              // every row was read (or the read failed)
  bool dead_ = false;                  // a rollback closed the cursor
  bool inRead_ = false;                // declared in the store's read transaction
  int8_t cursorReads_ = -1;            // CursorReads, once known
  uint64_t serial_ = 0;                // of the transaction it was declared in
  std::string cursor_;                 // the server cursor's name
  int asked_ = 0, got_ = 0, next_ = 0;  // rows of the block asked for, received; of the next block
  int64_t counted_ = -1;               // the rows counted at the declaration
  int64_t total_ = 0;                  // rows read since the declaration
  int64_t careful_ = 0;                // rows up to this one are asked for one at a time
  std::deque<void*> drained_;          // PGresults of the block read ahead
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
  void ReleaseSnapshot() override;
  int64_t Changes() const override;
  int64_t LastInsertId() const override { return 0; }
  Dialect Speaks() const override { return sqlPostgres; }
  std::string RowKey(const std::string& table) override;
  std::string RowKeyMatch(const std::string& table, int n) override;
  void OnMessage(std::function<void(std::string_view)> receiver) override;
  void OnWait(std::function<bool()> tick) override;
  bool PasswordVerifier(const std::string& user, const std::string& password, std::string& verifier) override;
  void WaitForLocks(bool wait, int limitMs) override;
  void Interrupt() override;
  Error ErrorOf(int rc) const override;
  AlertService* Alerts() override;
  // libpq's variables (PGHOST, PGPORT, PGDATABASE, PGUSER, PGPASSWORD) of the connection.
  Environment ClientEnvironment() const override;

 private:
  // Reads the names of the tables (by oid) not read yet.
  void LoadTables(const std::vector<unsigned>& oids);
  // The primary key's columns of table (name and type) in the key's order,
  // read once; empty for a table without one.
  const std::vector<std::pair<std::string, std::string>>& KeyColumns(const std::string& table);
  // Whether the server has a function of that name (in any schema, with any arguments).
  bool FunctionExists(const std::string& name);

  std::shared_ptr<PgLink> link_;
  std::shared_ptr<PgAlertService> alerts_;  // made at the first alert call
};

// The PostgreSQL text of sql's first statement with its `?` and `?n`
// markers as `$n`; end receives where that statement ends (after its `;`),
// params the number of markers. Quotes, comments and dollar quotes are kept.
std::string PgStatementText(std::string_view sql, size_t& end, int& params);

// A message of libpq's without the line break (and spaces) it ends with.
std::string PgMessageText(std::string text);

// The server's code for a SQLSTATE and the server's text; statement (the
// failed one) and origin (the server's function that reported it) tell
// apart what one SQLSTATE covers.
Error MapSqlState(std::string_view state, std::string_view text, std::string_view constraint = {},
                  std::string_view statement = {}, std::string_view origin = {});

}  // namespace vdbsrv
