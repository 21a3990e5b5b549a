// What the engine asks of the SQL store under a connection: prepared
// statements (bind, step, column values and their description), the
// transaction, interrupting a running step and the store's errors.
//
// The embedded backend (SqliteStore) answers every call straight from
// SQLite; a network backend answers the same calls from its server. Result
// codes are SQLite's primary codes, which every backend answers: callers
// compare against kStoreRow and kStoreDone and hand anything else to
// Store::ErrorOf.
#pragma once

#include "dbsrv/Errors.h"
#include "dbsrv/SqlValue.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace vdbsrv {

class AlertService;

enum StoreCode : int {
  kStoreOk = 0,
  kStoreError = 1,
  kStoreBusy = 5,
  kStoreInterrupted = 9,
  kStoreRow = 100,
  kStoreDone = 101,
};

// One result column as the store describes it. The texts stay valid while
// the statement lives; each may be null when the store does not know it.
struct StoreColumn {
  const char* name = nullptr;
  const char* declaredType = nullptr;  // the type the table declares; null for an expression
  const char* table = nullptr;         // the table column the value is read from
  const char* column = nullptr;
  bool notNull = false;  // the table declares the column NOT NULL (where the store tells)
};

class StoreStatement {
 public:
  virtual ~StoreStatement() = default;

  virtual int ParameterCount() const = 0;
  // Binds v to parameter index (1-based) without copying: the bytes must
  // stay valid until the statement is reset. Throws ServerError.
  virtual void Bind(int index, const SqlValue& v) = 0;
  virtual void ClearBindings() = 0;

  // Runs or advances the statement: kStoreRow with a row to read, kStoreDone
  // at the end, another code on failure (see Store::ErrorOf).
  virtual int Step() = 0;
  // Back to before the first step; the bindings stay.
  virtual void Reset() = 0;
  // Between the first step and the end (or a reset).
  virtual bool Busy() const = 0;
  // True when running it changes nothing.
  virtual bool ReadOnly() const = 0;

  virtual int ColumnCount() const = 0;
  // Column c of the current row; valid until the next step or reset.
  virtual SqlValue Column(int c) const = 0;
  virtual StoreColumn Describe(int c) const = 0;

  // The text as prepared, and with the bound values written in as literals.
  virtual const char* Text() const = 0;
  virtual std::string ExpandedText() const = 0;

  // Asked of a cursor's statement before its first step: its rows are read
  // as the steps ask for them, a block at a time, not all at the first step
  // (a store that always steps row by row ignores it). Once its first step
  // has run, Counted answers the rows of the result when the store counted
  // them in the same read (count: ask for that at the next run). scroll:
  // the cursor moves in both directions, so the store may be asked to Seek.
  virtual void ReadInBlocks(bool /*count*/, bool /*scroll*/) {}
  virtual bool Counted(int64_t& /*rows*/) const { return false; }

  // True when the store positions a scrolling cursor's statement itself:
  // Seek makes the next step read row (1-based) without reading the rows
  // before it (a failure reaches that step), and Count answers the rows of
  // the result without sending them (the next step then reads the row it
  // would have read). A store that only steps forward answers false.
  virtual bool Seekable() const { return false; }
  virtual void Seek(int64_t /*row*/) {}
  virtual int Count(int64_t& /*rows*/) { return kStoreError; }
};

// Rows the stores of this process received from their servers (an embedded
// store receives none): what a read moved over the network.
uint64_t RowsReceived();
void AddRowsReceived(uint64_t rows);

using StatementPtr = std::unique_ptr<StoreStatement>;

class Store {
 public:
  virtual ~Store() = default;

  // Prepares the first statement of sql into st; st is empty on failure and
  // for a text of blanks or comments. tail, when given, receives where the
  // next statement starts. persistent: the statement is kept for long.
  virtual int Prepare(std::string_view sql, StatementPtr& st, const char** tail = nullptr, bool persistent = false) = 0;
  // Runs a text without parameters or rows.
  virtual int Exec(const char* sql) = 0;

  // Opens the transaction at the connection's isolation level (0 to 3),
  // taking the write lock now where the store has one.
  virtual int Begin(int isolation) = 0;
  virtual int Commit() = 0;
  virtual int Rollback() = 0;
  // True while a transaction is open in the store (a store may end one on
  // its own after an error).
  virtual bool InTransaction() const = 0;
  // The statements of the connection stop sharing the read snapshot the
  // first of them began outside a transaction, so the next read sees what
  // is stored now; open cursors keep theirs. (The embedded engine's cursor
  // gives its snapshot up by reading the rest of its rows.)
  virtual void ReleaseSnapshot() {}

  // Rows the last finished change changed; the key of the last inserted row.
  virtual int64_t Changes() const = 0;
  virtual int64_t LastInsertId() const = 0;
  // The SQL the store speaks. The engine translates the server's dialect
  // for it; only SQLite's tables have a `rowid` to find a row by again.
  enum Dialect : uint8_t { sqlSqlite, sqlPostgres };
  virtual Dialect Speaks() const = 0;
  // The column that finds a row of table again: SQLite's "rowid"; on
  // PostgreSQL the table's primary key (its columns as one text where it has
  // several), else its "ctid" (which moves with every update of the row).
  // Empty when table is not known.
  virtual std::string RowKey(const std::string& table) = 0;
  // The condition that holds for the row of table whose RowKey value is
  // parameter ?n.
  virtual std::string RowKeyMatch(const std::string& table, int n) { return RowKey(table) + " = ?" + std::to_string(n); }

  // Messages the server sends during a call (warnings, notices) go to
  // receiver, on the thread of the call. A store whose messages reach the
  // engine otherwise ignores it.
  virtual void OnMessage(std::function<void(std::string_view)> receiver) = 0;
  // While a call waits for the server, tick runs on the call's thread now
  // and then (for the client's wait callback); when it answers true the
  // call is cancelled and ends with kStoreInterrupted. A store whose waits
  // reach the engine otherwise ignores it.
  virtual void OnWait(std::function<bool()> tick) = 0;
  // How long a statement waits for a lock another connection holds: not at
  // all without wait, else up to limitMs (0: without limit); a wait that
  // ends so fails with the server's lock error and the statement is undone.
  // A store whose waits reach the engine's busy handler ignores it.
  virtual void WaitForLocks(bool /*wait*/, int /*limitMs*/) {}

  // What a role's password is stored as, for the statement that sets it: a
  // server that keeps a salted hash gets the hash, so that the password
  // never travels or lands in the server's statement log in clear text.
  // False (the error in ErrorOf(kStoreError)) when it cannot be made.
  virtual bool PasswordVerifier(const std::string& /*user*/, const std::string& password, std::string& verifier) {
    verifier = password;
    return true;
  }

  // What a program of the server's own (its dump program) needs in its
  // environment to reach this store's database as this store's user:
  // name and value pairs. Empty for a store without a server.
  using Environment = std::vector<std::pair<std::string, std::string>>;
  virtual Environment ClientEnvironment() const { return {}; }

  // Ends the step running on another thread with kStoreInterrupted.
  virtual void Interrupt() = 0;
  // The server's error for a failed call's code, with the store's text.
  virtual Error ErrorOf(int rc) const = 0;

  // The alert procedures' store of a server that carries them itself, shared
  // by this process's connections to the same database; null where the
  // engine keeps them (the embedded backend). Throws ServerError when it
  // cannot be reached.
  virtual AlertService* Alerts() { return nullptr; }
};

}  // namespace vdbsrv
